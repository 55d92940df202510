#include "cconverter.h"
#include "devicewav.h"
#include "testhelpers.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>

namespace {

quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// Sign changes of the 16-bit samples after the header: a 440 Hz tone crosses
// zero 880 times a second.
int zeroCrossings(const QByteArray &wav)
{
    int crossings = 0;
    qint16 previous = 0;
    for (int at = devicewav::kHeaderSize; at + 1 < wav.size(); at += 2) {
        const qint16 sample = qFromLittleEndian<qint16>(wav.constData() + at);
        if ((previous < 0 && sample >= 0) || (previous >= 0 && sample < 0))
            ++crossings;
        previous = sample;
    }
    return crossings;
}

// A RIFF chunk: id, little-endian size, body, pad byte for odd sizes.
QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray c(id, 4);
    char size[4];
    qToLittleEndian(quint32(body.size()), size);
    c.append(size, 4).append(body);
    if (body.size() % 2)
        c.append('\0');
    return c;
}

QByteArray fmtBody(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    QByteArray b(16, '\0');
    qToLittleEndian(format, b.data());
    qToLittleEndian(channels, b.data() + 2);
    qToLittleEndian(rate, b.data() + 4);
    qToLittleEndian(quint32(rate * channels * bits / 8), b.data() + 8);
    qToLittleEndian(quint16(channels * bits / 8), b.data() + 12);
    qToLittleEndian(bits, b.data() + 14);
    return b;
}

QByteArray riff(const QByteArray &chunks)
{
    QByteArray r("RIFF", 4);
    char size[4];
    qToLittleEndian(quint32(chunks.size() + 4), size);
    return r.append(size, 4).append("WAVE", 4).append(chunks);
}

struct Run {
    QList<QPair<QString, bool>> processed;
    QList<int> numbers;
    bool finished = false;
    bool ok = false;
};

// Runs the converter over `files` into `outDir` and collects its reports.
Run convert(cConverter &converter, const QString &outDir, const QStringList &files)
{
    Run run;
    converter.setOutputDir(outDir);
    QObject::connect(&converter, &cConverter::fileProcessed, &converter,
        [&run](const QString &fn, bool result) { run.processed.append({fn, result}); });
    QObject::connect(&converter, &cConverter::fileStarted, &converter,
        [&run](const QString &, int number, int) { run.numbers << number; });
    QSignalSpy finished(&converter, &cConverter::convertFinished);
    converter.convertFiles(files);
    if (finished.wait(120000)) {
        run.finished = true;
        run.ok = finished.first().first().toBool();
    }
    QObject::disconnect(&converter, nullptr, &converter, nullptr);
    return run;
}

} // namespace

class tst_converter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_src;

private slots:
    void initTestCase()
    {
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("Stop 1.MP3")), 1.0));
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("tone.flac")), 0.5));
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("tone.ogg")), 0.5));
        // Already in the device's format, with a metadata chunk whose text
        // holds "data" ahead of the sample data.
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("listed.wav")), 0.25,
            {QStringLiteral("-metadata"), QStringLiteral("comment=metadata holds data here")}, 8000, 1));
        QFile text(m_src.filePath(QStringLiteral("notes.mp3")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is not a sound file\n");
    }

    void convertsToDeviceFormat()
    {
        QTemporaryDir out;
        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        converter.setFileNameType(cConverter::ReplaceExtension);
        const QStringList files = {m_src.filePath(QStringLiteral("Stop 1.MP3")), m_src.filePath(QStringLiteral("tone.flac")),
            QString(), m_src.filePath(QStringLiteral("tone.ogg")), m_src.filePath(QStringLiteral("listed.wav"))};
        const Run run = convert(converter, out.path(), files);
        QVERIFY(run.finished);
        QVERIFY(run.ok);
        QCOMPARE(run.processed.size(), 4);
        QCOMPARE(run.numbers, (QList<int>{1, 2, 3, 4}));
        for (const auto &p : run.processed)
            QVERIFY2(p.second, qPrintable(p.first));

        QCOMPARE(testhelpers::filesIn(out.path()),
            (QStringList{QStringLiteral("Stop 1.wav"), QStringLiteral("listed.wav"), QStringLiteral("tone.wav")}));

        const struct {
            const char *name;
            double seconds;
        } expected[] = {{"Stop 1.wav", 1.0}, {"tone.wav", 0.5}, {"listed.wav", 0.25}};
        for (const auto &e : expected) {
            const QByteArray wav = testhelpers::readFile(out.filePath(QString::fromLatin1(e.name)));
            QVERIFY2(wav.size() > 44, e.name);
            QCOMPARE(wav.left(4), QByteArray("RIFF"));
            QCOMPARE(le32(wav, 4), quint32(wav.size() - 8));
            QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
            QCOMPARE(le32(wav, 16), 16u);
            QCOMPARE(le16(wav, 20), quint16(1));
            QCOMPARE(le16(wav, 22), quint16(1));
            QCOMPARE(le32(wav, 24), 8000u);
            QCOMPARE(le32(wav, 28), 16000u);
            QCOMPARE(le16(wav, 32), quint16(2));
            QCOMPARE(le16(wav, 34), quint16(16));
            QCOMPARE(wav.mid(36, 4), QByteArray("data"));
            QCOMPARE(le32(wav, 40), quint32(wav.size() - 44));
            const double samples = (wav.size() - 44) / 2.0;
            QVERIFY2(qAbs(samples - e.seconds * 8000) <= e.seconds * 8000 * 0.01,
                qPrintable(QStringLiteral("%1: %2 samples").arg(QLatin1String(e.name)).arg(samples)));
            const double tone = 880 * e.seconds;
            QVERIFY2(qAbs(zeroCrossings(wav) - tone) < tone * 0.05, e.name);
        }

        // Samples of a source already in the device's format come through
        // unchanged, although its metadata says "data" before them.
        const QByteArray source = testhelpers::readFile(m_src.filePath(QStringLiteral("listed.wav")));
        const int list = source.indexOf("LIST");
        QVERIFY(list > 0 && source.indexOf("data", list) < source.lastIndexOf("data"));
        const QByteArray converted = testhelpers::readFile(out.filePath(QStringLiteral("listed.wav")));
        QCOMPARE(converted.mid(44), source.right(converted.size() - 44));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::newRow("missing source") << QStringLiteral("absent.mp3") << QStringLiteral("absent.wav");
        QTest::newRow("not audio") << QStringLiteral("notes.mp3") << QStringLiteral("notes.wav");
        QTest::newRow("no extension") << QStringLiteral("README") << QStringLiteral("README");
    }

    void failures()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        if (source == QLatin1String("README"))
            QVERIFY(QFile::copy(m_src.filePath(QStringLiteral("tone.flac")), m_src.filePath(source)));
        QTemporaryDir out;
        // An output left by an earlier export must not make a failure pass
        // for a conversion, and must itself stay as it was.
        const QByteArray stale = devicewav::header(4) + QByteArray(4, '\x11');
        QFile old(out.filePath(output));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(stale);
        old.close();

        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        const Run run = convert(converter, out.path(), {m_src.filePath(source)});
        QVERIFY(run.finished);
        QVERIFY(!run.ok);
        QCOMPARE(run.processed, (QList<QPair<QString, bool>>{{m_src.filePath(source), false}}));
        QCOMPARE(testhelpers::readFile(out.filePath(output)), stale);
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList{output});
    }

    void noFfmpegOnPath()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        QTemporaryDir out;
        cConverter converter;
        const Run run = convert(converter, out.path(), {m_src.filePath(QStringLiteral("tone.flac"))});
        qputenv("PATH", oldPath);
        QVERIFY(run.finished);
        QVERIFY(!run.ok);
        QCOMPARE(run.processed.size(), 1);
        QVERIFY(!run.processed.first().second);
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void namesThatLookLikeOptions()
    {
        // Relative names that ffmpeg would take for an option or a protocol.
        QTemporaryDir dir;
        for (const char *name : {"-y.wav", "http:x.wav"})
            QVERIFY(QFile::copy(m_src.filePath(QStringLiteral("listed.wav")), dir.filePath(QString::fromLatin1(name))));
        QTemporaryDir out;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        const Run run = convert(converter, out.path(), {QStringLiteral("-y.wav"), QStringLiteral("http:x.wav")});
        QDir::setCurrent(cwd);
        QVERIFY(run.ok);
        QCOMPARE(testhelpers::filesIn(out.path()),
            (QStringList{QStringLiteral("-y.wav"), QStringLiteral("http:x.wav")}));
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("-y.wav"))).mid(44), testhelpers::readFile(dir.filePath(QStringLiteral("-y.wav"))).right(4000));
    }

    void nonZeroExitFailsDespiteOutput()
    {
        // Writes a perfect output file, then reports failure.
        testhelpers::FakeFfmpeg fake(QStringLiteral("for a; do last=\"$a\"; done\n"
                                       "printf 'RIFF' > \"${last#file:}\"\nexit 3"));
        QTemporaryDir out;
        cConverter converter;
        const Run run = convert(converter, out.path(), {m_src.filePath(QStringLiteral("tone.flac"))});
        QVERIFY(!run.ok);
        QVERIFY(testhelpers::filesIn(out.path()).isEmpty());
    }

    void keepExistingRewritesWithoutFfmpeg()
    {
        QTemporaryDir out;
        // The earlier file carries a metadata chunk; kept, it gets the plain header.
        const QByteArray samples(200, '\x07');
        const QByteArray earlier = riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", "INFOdata") + chunk("data", samples));
        QFile f(out.filePath(QStringLiteral("kept.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
        f.close();

        testhelpers::FakeFfmpeg fake(QStringLiteral("exit 1"));
        cConverter converter;
        converter.setFileSaveType(cConverter::KeepExisting);
        const Run run = convert(converter, out.path(), {QStringLiteral("/nowhere/kept.mp3")});
        QVERIFY(run.ok);
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("kept.wav"))), devicewav::header(200) + samples);
    }

    void cancelStopsHungFfmpeg()
    {
        testhelpers::FakeFfmpeg fake(QStringLiteral("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 600"));
        QTemporaryDir out;
        cConverter converter;
        QSignalSpy started(&converter, &cConverter::fileStarted);
        QSignalSpy processed(&converter, &cConverter::fileProcessed);
        QSignalSpy finished(&converter, &cConverter::convertFinished);
        converter.setOutputDir(out.path());
        const QStringList files = {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")};
        converter.convertFiles(files);
        QVERIFY(started.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fake.path(QStringLiteral("pid"))), 30000);
        QTRY_VERIFY(!testhelpers::readFile(fake.path(QStringLiteral("pid"))).trimmed().isEmpty());
        const int pid = testhelpers::readFile(fake.path(QStringLiteral("pid"))).trimmed().toInt();

        converter.cancel();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(started.count(), 1);
        QCOMPARE(processed.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(processed.at(i).at(0).toString(), files.at(i));
            QCOMPARE(processed.at(i).at(1).toBool(), false);
        }
        QVERIFY(converter.wait(30000));
        QCOMPARE(::kill(pid, 0), -1);
    }

    void destroyingDuringHungFfmpegReturns()
    {
        testhelpers::FakeFfmpeg fake(QStringLiteral("exec sleep 600"));
        QTemporaryDir out;
        auto *converter = new cConverter;
        QSignalSpy started(converter, &cConverter::fileStarted);
        converter->setOutputDir(out.path());
        converter->convertFiles({QStringLiteral("a.mp3")});
        QVERIFY(started.wait(30000));
        delete converter;
    }

    void emptyRunFinishesAtOnce()
    {
        cConverter converter;
        QTemporaryDir out;
        const Run run = convert(converter, out.path(), {});
        QVERIFY(run.finished);
        QVERIFY(run.ok);
        QVERIFY(run.processed.isEmpty());
    }

    void outputNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("replace") << "C:/s/Stop 1.MP3" << int(cConverter::ReplaceExtension) << "Stop 1.wav";
        QTest::newRow("last extension") << "/s/Track.01.ogg" << int(cConverter::ReplaceExtension) << "Track.01.wav";
        QTest::newRow("no extension") << "/s/README" << int(cConverter::ReplaceExtension) << "README";
        QTest::newRow("append") << "/s/a.mp3" << int(cConverter::AppendExtension) << "a.mp3.wav";
    }

    void outputNames()
    {
        QFETCH(QString, source);
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(cConverter::outputFileName(source, cConverter::fileNameType(type)), name);
    }

    void ffmpegFromOwnFolderFirst()
    {
        testhelpers::FakeFfmpeg onPath(QStringLiteral("exit 0"));
        QTemporaryDir own;
        QCOMPARE(cConverter::findFfmpeg(own.path()), onPath.path(QStringLiteral("ffmpeg")));
        testhelpers::FakeFfmpeg ownCopy(QStringLiteral("exit 0"));
        QCOMPARE(cConverter::findFfmpeg(QFileInfo(ownCopy.path(QStringLiteral("ffmpeg"))).path()),
            ownCopy.path(QStringLiteral("ffmpeg")));
    }

    void headerRewrite_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<bool>("ok");
        const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 8000, 16));
        const QByteArray s = QByteArray::fromHex("0102030405060708");
        QTest::newRow("plain") << riff(fmt + chunk("data", s)) << s << true;
        QTest::newRow("metadata saying data") << riff(fmt + chunk("LIST", "INFOICMT\x05\0\0\0data!") + chunk("data", s)) << s << true;
        QTest::newRow("odd chunk padded") << riff(fmt + chunk("junk", "abc") + chunk("data", s)) << s << true;
        QByteArray open = riff(fmt + chunk("data", s));
        qToLittleEndian(quint32(0xFFFFFFFF), open.data() + open.size() - s.size() - 4);
        QTest::newRow("open size") << open << s << true;
        QTest::newRow("trailing chunk dropped") << riff(fmt + chunk("data", s) + chunk("LIST", "INFO")) << s << true;
        QTest::newRow("no data") << riff(fmt + chunk("LIST", "data")) << QByteArray() << false;
        QTest::newRow("stereo") << riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", s)) << QByteArray() << false;
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", s)) << QByteArray() << false;
        QTest::newRow("not riff") << QByteArray("data1234data") << QByteArray() << false;
    }

    void headerRewrite()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, samples);
        QFETCH(bool, ok);
        QByteArray out;
        QString why;
        QCOMPARE(devicewav::rewrite(input, &out, &why), ok);
        if (ok)
            QCOMPARE(out, devicewav::header(quint32(samples.size())) + samples);
        else
            QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_converter)
#include "tst_converter.moc"
