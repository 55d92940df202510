#include "textencoding.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// The local 8-bit encoding for the life of the object: UTF-8 as on Linux, or
// Windows-1251 as on a Russian Windows, whichever the test runs on.
class cLocalEncoding
{
public:
    explicit cLocalEncoding(const char *name)
        : m_previous(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~cLocalEncoding() { QTextCodec::setCodecForLocale(m_previous); }

private:
    QTextCodec *m_previous;
};

QByteArray windows1251(const QString &text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

} // namespace

class tst_textencoding : public QObject
{
    Q_OBJECT

private slots:

    // What is valid UTF-8 is read as it stands; anything else would be read
    // as Windows-1251, so a valid file taken for invalid would lose its text.
    void validUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // Moves the interesting bytes away from the start, so that a check which looks only at the
        // beginning is caught.
        const QByteArray ascii(40, 'a');
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ASCII") << ascii << true;
        // The length is given because the constructor would otherwise stop at the first zero byte.
        QTest::newRow("zero bytes") << QByteArray("a\0b\0", 4) << true;
        QTest::newRow("Cyrillic") << QString::fromUtf8("Привет, «мир» №5").toUtf8() << true;
        QTest::newRow("Cyrillic after ASCII") << ascii + QString::fromUtf8("Ё").toUtf8() + ascii << true;
        QTest::newRow("four bytes") << QByteArray("x\xf0\x9f\x9a\x8c") << true;
        // These bytes encode U+10FFFF, the last code point. The row "beyond the highest" encodes
        // the one after it, U+110000.
        QTest::newRow("highest code point") << QByteArray("\xf4\x8f\xbf\xbf") << true;
        // 0xCF opens a two-byte sequence, but 0xF0 cannot continue it.
        QTest::newRow("Windows-1251") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << false;
        QTest::newRow("Windows-1251 after ASCII") << ascii + QByteArray("\xcf") << false;
        // This would encode the slash, which fits in one byte; UTF-8 allows only the shortest
        // form.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false;
        // Encodes U+D800, half of a UTF-16 pair, which UTF-8 does not permit.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("beyond the highest") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        // 0xE2 announces three bytes and only two are there, so the fault shows only at the end of
        // the data.
        QTest::newRow("cut short") << ascii + QByteArray("\xe2\x82") << false;
        QTest::newRow("continuation missing") << QByteArray("\xe2\x28\xa1") << false;
    }

    void validUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(textencoding::isValidUtf8(bytes), valid);
        const cLocalEncoding utf8("UTF-8");
        QCOMPARE(textencoding::isLocalText(bytes), valid);
        // As Qt's own decoder judges it.
        QTextCodec::ConverterState state;
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
        QCOMPARE(state.invalidChars == 0 && state.remainingChars == 0, valid);
    }

    void fileTextFallsBackToWindows1251()
    {
        const cLocalEncoding utf8("UTF-8");
        const QString text = QString::fromUtf8("Остановка «Центр» №1");
        QTest::ignoreMessage(QtWarningMsg, "Not valid UTF-8 text, read as Windows-1251: /x/route.evt");
        QCOMPARE(textencoding::fileText(
                     QTextCodec::codecForName("Windows-1251")->fromUnicode(text), QStringLiteral("/x/route.evt")),
            text);
        QCOMPARE(textencoding::fileText(text.toUtf8(), QStringLiteral("/x/route.evt")), text);
        QTest::ignoreMessage(QtWarningMsg, "Not valid UTF-8 text, read as Windows-1251: /x/p.stcr");
        QCOMPARE(textencoding::utf8FileText(
                     QTextCodec::codecForName("Windows-1251")->fromUnicode(text), QStringLiteral("/x/p.stcr")),
            text.toUtf8());
    }

    // Where the local encoding is Windows-1251 (a Russian Windows), a file
    // in it is read as it stands, and one in UTF-8, as Linux writes them, is
    // read as UTF-8, not as Windows-1251, which would give two letters for
    // each Cyrillic one; either is written back in the encoding it came in.
    void windowsLocaleReadsUtf8AsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        const QString cyrillic = QString::fromUtf8("project = { name = 'Остановка «Центр» №1 Ёж' }");
        const QString beyond = QString::fromUtf8("project = { name = 'Центр ✓' }");
        const QString ascii = QStringLiteral("project = { name = 'Depot' }");
        QTest::newRow("Windows-1251") << windows1251(cyrillic) << cyrillic << "Windows-1251";
        QTest::newRow("UTF-8") << cyrillic.toUtf8() << cyrillic << "UTF-8";
        QTest::newRow("UTF-8 beyond Windows-1251") << beyond.toUtf8() << beyond << "UTF-8";
        QTest::newRow("ASCII") << ascii.toLatin1() << ascii << "Windows-1251";
        // Upper-case letters each followed by Ё, «, » or № are valid UTF-8
        // too, and read so; no Russian text is made of them alone, and the
        // file is written back byte for byte.
        const QByteArray both = windows1251(QString::fromUtf8("ЛЁ"));
        QTest::newRow("Windows-1251 that is valid UTF-8") << both << QString::fromUtf8(both) << "UTF-8";
    }

    void windowsLocaleReadsUtf8AsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        const cLocalEncoding local("Windows-1251");
        const QString file = QStringLiteral("/x/p.stcr");
        textencoding::FileEncoding read;
        QCOMPARE(textencoding::fileText(bytes, file, &read), text);
        QCOMPARE(textencoding::name(read), encoding);
        QCOMPARE(textencoding::utf8FileText(bytes, file, &read), text.toUtf8());
        QCOMPARE(textencoding::name(read), encoding);
        QCOMPARE(textencoding::encodeFile(text, read), bytes);
    }

    // The mark that Windows editors put before UTF-8 is no part of the text,
    // wherever the rest of the file would be read from.
    void byteOrderMarkSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        const QString cyrillic = QString::fromUtf8("Привет");
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") + cyrillic.toUtf8() << cyrillic << "UTF-8";
        QTest::newRow("ASCII") << QByteArray("\xEF\xBB\xBFproject = {}") << "project = {}"
                               << "UTF-8";
        QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QString() << "UTF-8";
        QTest::newRow("no mark") << cyrillic.toUtf8() << cyrillic << "UTF-8";
        // The mark does not settle the encoding: the bytes after it are judged on their own, and
        // here they are not valid UTF-8.
        QTest::newRow("Windows-1251 after a mark")
            << QByteArray("\xEF\xBB\xBF\xcf\xf0\xe8\xe2\xe5\xf2") << cyrillic << "Windows-1251";
    }

    void byteOrderMarkSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        const cLocalEncoding utf8("UTF-8");
        const QString file = QStringLiteral("/x/marked.stcr");
        if (encoding == QLatin1String("Windows-1251")) {
            QTest::ignoreMessage(QtWarningMsg, "Not valid UTF-8 text, read as Windows-1251: /x/marked.stcr");
            QTest::ignoreMessage(QtWarningMsg, "Not valid UTF-8 text, read as Windows-1251: /x/marked.stcr");
        }
        textencoding::FileEncoding read;
        QCOMPARE(textencoding::fileText(bytes, file, &read), text);
        QCOMPARE(textencoding::name(read), encoding);
        QCOMPARE(textencoding::utf8FileText(bytes, file, &read), text.toUtf8());
        QCOMPARE(textencoding::name(read), encoding);
        // Nothing the program writes starts with one.
        QVERIFY(!textencoding::encodeFile(text, read).startsWith("\xEF\xBB\xBF"));
        QVERIFY(!textencoding::encodeFile(text, {}).startsWith("\xEF\xBB\xBF"));
    }

    void names()
    {
        // Starts at the other value, so the first call must really write its result.
        textencoding::Encoding encoding = textencoding::Encoding::Utf8;
        // Letter case is ignored on reading a name, while name() returns the one spelling
        // "Windows-1251".
        QVERIFY(textencoding::fromName(QStringLiteral("windows-1251"), encoding));
        QCOMPARE(encoding, textencoding::Encoding::Windows1251);
        QVERIFY(textencoding::fromName(QStringLiteral("UTF-8"), encoding));
        QCOMPARE(encoding, textencoding::Encoding::Utf8);
        // An unknown name is refused through the return value.
        QVERIFY(!textencoding::fromName(QStringLiteral("cp1251x"), encoding));
        QCOMPARE(textencoding::name(textencoding::Encoding::Windows1251), QStringLiteral("Windows-1251"));
    }
};

QTEST_GUILESS_MAIN(tst_textencoding)
#include "tst_textencoding.moc"
