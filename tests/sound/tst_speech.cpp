/*
 * Makes real speech and checks what comes out of it: the sound itself, the stored voice settings,
 * the telling of drafts from recordings, and the speaker that writes files on its own thread.
 * readWav() turns WAV bytes into samples, from which the tests work out length and loudness. The
 * cSpeaker tests put a cSpeakerReports between the speaker and the signal spies, start a run and
 * read the results once speakFinished has arrived. Generated files share one temporary folder,
 * while the stored settings are cleared before each test.
 */
#include "cspeaker.h"
#include "devicewav.h"
#include "speech.h"
#include "testhelpers.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

struct cWav
{
    // The zeros mean that no "fmt " chunk has been read yet; readWav() relies on this for bits.
    quint32 rate = 0;
    quint16 channels = 0;
    quint16 bits = 0;
    QVector<qint16> samples;
};

// Reads a 16-bit PCM WAV file by its chunks; false when it is not one.
bool readWav(const QByteArray &bytes, cWav *wav)
{
    // The size field at offset 4 counts everything after itself, so a file of 100 bytes must say
    // 92. A file that was cut short or has bytes appended fails here.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE"
        || qFromLittleEndian<quint32>(bytes.constData() + 4) != quint32(bytes.size() - 8))
        return false;
    // A chunk is a four-byte id, a four-byte size and then the body, so fewer than 8 bytes left
    // over cannot start another one.
    for (int pos = 12; pos + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const int body = pos + 8;
        // Within the body the channel count is at offset 2, the sample rate at 4 and the bits per
        // sample at 14.
        if (id == "fmt ") {
            wav->channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            wav->rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            wav->bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            // The data has to end exactly where the file does, so a chunk after it makes the file
            // fail. The sum is made in 64 bits because a size near the 32-bit limit would not fit
            // an int.
            if (body + qint64(size) != bytes.size())
                return false;
            // Steps by whole samples: a size of 5 gives the samples at 0 and 2 and leaves the odd
            // last byte out.
            for (quint32 i = 0; i + 1 < size; i += 2)
                wav->samples << qFromLittleEndian<qint16>(bytes.constData() + body + i);
            // Still 0 when no "fmt " chunk came before the data, so that order is refused as well.
            return wav->bits == 16;
        }
        // RIFF pads chunks to an even length without counting the pad byte. A chunk at 12 with
        // size 5 has its body at 20, and the next chunk starts at 26.
        pos = body + int(size) + int(size & 1);
    }
    // The chunks ran out before any data was found.
    return false;
}

// The share of samples louder than a fiftieth of full scale.
double loudShare(const QVector<qint16> &samples)
{
    int loud = 0;
    // The limit is a whole number, 655, so 656 is the first loud value. Widening to int first lets
    // -32768 become 32768, which a qint16 cannot hold.
    for (const qint16 s : samples)
        loud += qAbs(int(s)) > 32768 / 50 ? 1 : 0;
    // No samples count as no loud ones, which also avoids dividing by zero.
    return samples.isEmpty() ? 0 : double(loud) / samples.size();
}

// Takes the speaker's reports on the test's thread, queued, for the spies.
class cSpeakerReports : public QObject
{
    Q_OBJECT

public:
    // Passes the signals on one to one. The speaker must outlive the calls made here, but Qt drops
    // the connections itself when either side is destroyed.
    explicit cSpeakerReports(cSpeaker *speaker)
    {
        // Queued delivery goes through the event loop of the thread this object lives in. The
        // spies therefore record there, and only while a wait() runs that loop.
        connect(speaker, &cSpeaker::fileSpoken, this, &cSpeakerReports::fileSpoken, Qt::QueuedConnection);
        connect(speaker, &cSpeaker::speakFinished, this, &cSpeakerReports::speakFinished, Qt::QueuedConnection);
    }

signals:
    void fileSpoken(int index, bool ok, const QString &error);
    void speakFinished(bool ok, const QString &reason);
};

} // namespace

class tst_speech : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests of this class, so each of them uses file names of its own.
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before every test function and every data row, so no row sees the voice an
    // earlier one stored.
    void init() { QSettings().remove(QStringLiteral("Speech")); }

    // A longer name takes longer to say; both are heard, not silence.
    void cyrillicNameIsSpoken()
    {
        const speech::cVoice voice = speech::defaultVoice();
        QByteArray shortWav, longWav;
        QString error;
        QVERIFY2(speech::synthesize(QStringLiteral("Вокзал"), voice, &shortWav, &error), qPrintable(error));
        QVERIFY2(speech::synthesize(
                     QStringLiteral("Площадь Ленина, улица Пушкина и Центральный рынок"), voice, &longWav, &error),
            qPrintable(error));
        cWav shortSound, longSound;
        QVERIFY(readWav(shortWav, &shortSound));
        QVERIFY(readWav(longWav, &longSound));
        QCOMPARE(shortSound.channels, quint16(1));
        QVERIFY(shortSound.rate >= 8000);
        // Samples divided by rate is the length in seconds only for a single channel, hence the
        // channel check above.
        const double shortSeconds = shortSound.samples.size() / double(shortSound.rate);
        const double longSeconds = longSound.samples.size() / double(longSound.rate);
        QVERIFY2(shortSeconds > 0.2, qPrintable(QString::number(shortSeconds)));
        // The long text has many times the letters of the short one; a factor of three leaves room
        // for the voice's own pace.
        QVERIFY2(
            longSeconds > shortSeconds * 3, qPrintable(QStringLiteral("%1 %2").arg(shortSeconds).arg(longSeconds)));
        QVERIFY2(loudShare(shortSound.samples) > 0.2, qPrintable(QString::number(loudShare(shortSound.samples))));
        QVERIFY2(loudShare(longSound.samples) > 0.2, qPrintable(QString::number(loudShare(longSound.samples))));
    }

    void voiceAndSettingsChangeTheSound()
    {
        speech::cVoice voice = speech::defaultVoice();
        QByteArray normal, fast, english;
        QString error;
        QVERIFY(speech::synthesize(QStringLiteral("Вокзал"), voice, &normal, &error));
        voice.rate = speech::kMaximumRate;
        QVERIFY(speech::synthesize(QStringLiteral("Вокзал"), voice, &fast, &error));
        // The samples are not compressed, so the file size stands in for the length. If the normal
        // file had 30000 bytes, the fast one would have to stay below 20000.
        QVERIFY(fast.size() < normal.size() * 2 / 3);
        // Starts again from the default voice; with the fast rate left in, the sound would differ
        // even if the name had no effect.
        voice = speech::defaultVoice();
        voice.name = QStringLiteral("en");
        QVERIFY(speech::synthesize(QStringLiteral("Вокзал"), voice, &english, &error));
        QVERIFY(english != normal);
    }

    void unknownVoiceSaysSo()
    {
        speech::cVoice voice = speech::defaultVoice();
        voice.name = QStringLiteral("no-such-voice");
        QByteArray wav;
        QString error;
        QVERIFY(!speech::synthesize(QStringLiteral("Вокзал"), voice, &wav, &error));
        QVERIFY2(error.contains(QStringLiteral("no-such-voice")), qPrintable(error));
        // Emptied so that the text left by synthesize() cannot satisfy the check on checkVoice().
        error.clear();
        QVERIFY(!speech::checkVoice(voice, &error));
        QVERIFY(error.contains(QStringLiteral("no-such-voice")));
    }

    void voicesListed()
    {
        QString error;
        const QList<speech::cVoiceInfo> voices = speech::voices(&error);
        QVERIFY(error.isEmpty());
        QStringList names;
        for (const speech::cVoiceInfo &v : voices)
            names << v.name;
        QVERIFY(names.contains(QStringLiteral("ru")));
        QVERIFY(names.contains(QStringLiteral("en-us")));
        // The list has to arrive in sorted order already; sorting a copy and comparing shows that
        // without naming every installed voice.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
    }

    void storedVoice_data()
    {
        QTest::addColumn<QVariantList>("stored"); // voice, rate, pitch; invalid: not stored
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("pitch");
        QTest::newRow("nothing stored") << QVariantList { QVariant(), QVariant(), QVariant() } << "ru" << 175 << 50;
        QTest::newRow("all stored") << QVariantList { "en-us", 200, 70 } << "en-us" << 200 << 70;
        // Values out of range give the defaults and are not moved to the nearest limit: 1000
        // becomes 175 and -5 becomes 50.
        QTest::newRow("out of range") << QVariantList { "", 1000, -5 } << "ru" << 175 << 50;
        // Each setting is judged by itself, so the valid name stays although both numbers fall
        // back.
        QTest::newRow("not numbers") << QVariantList { "en", "fast", "high" } << "en" << 175 << 50;
    }

    void storedVoice()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QString, voice);
        QFETCH(int, rate);
        QFETCH(int, pitch);
        QSettings settings;
        const QStringList keys
            = { QStringLiteral("Speech/Voice"), QStringLiteral("Speech/Rate"), QStringLiteral("Speech/Pitch") };
        // An invalid variant leaves its key absent, which is a different case from storing an
        // empty value.
        for (int i = 0; i < keys.size(); ++i) {
            if (stored.at(i).isValid())
                settings.setValue(keys.at(i), stored.at(i));
        }
        settings.sync();
        const speech::cVoice read = speech::storedVoice();
        QCOMPARE(read.name, voice);
        QCOMPARE(read.rate, rate);
        QCOMPARE(read.pitch, pitch);
        // The second half checks the round trip: what storeVoice() writes replaces the row's
        // values and is read back unchanged.
        speech::storeVoice({ QStringLiteral("en"), 120, 30 });
        const speech::cVoice again = speech::storedVoice();
        QCOMPARE(again.name, QStringLiteral("en"));
        QCOMPARE(again.rate, 120);
        QCOMPARE(again.pitch, 30);
    }

    // Only what synthesize() wrote may be spoken again in place.
    void draftsAreTold()
    {
        QByteArray spoken;
        QString error;
        QVERIFY(speech::synthesize(QStringLiteral("Вокзал"), speech::defaultVoice(), &spoken, &error));
        const QString draft = m_dir.filePath(QStringLiteral("draft.wav"));
        const QString recording = m_dir.filePath(QStringLiteral("recording.wav"));
        const QString text = m_dir.filePath(QStringLiteral("text.wav"));
        QVERIFY(testhelpers::writeFile(draft, spoken));
        // Keeps the draft's bytes from 82 on and puts devicewav's header in front, so the sound is
        // the same and only the start of the file tells the two apart.
        QVERIFY(testhelpers::writeFile(recording, devicewav::header(spoken.size() - 82) + spoken.mid(82)));
        QVERIFY(testhelpers::writeFile(text, "RIFF and nothing else"));
        QVERIFY(speech::isSpokenDraft(draft));
        QVERIFY(!speech::isSpokenDraft(recording));
        QVERIFY(!speech::isSpokenDraft(text));
        QVERIFY(!speech::isSpokenDraft(m_dir.filePath(QStringLiteral("missing.wav"))));
    }

    // Files are written on the speaker's thread, each whole; one that
    // cannot be written is reported and the others still are.
    void speakerWritesFiles()
    {
        // A plain file used as if it were a folder: no path below it can be created, so the second
        // job has to fail.
        QFile blocker(m_dir.filePath(QStringLiteral("a file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QList<cSpeaker::cJob> jobs = { { QStringLiteral("Вокзал"), m_dir.filePath(QStringLiteral("one.wav")) },
            { QStringLiteral("Рынок"), blocker.fileName() + QStringLiteral("/two.wav") },
            { QStringLiteral("Парк"), m_dir.filePath(QStringLiteral("three.wav")) } };
        cSpeaker speaker;
        cSpeakerReports reports(&speaker);
        // The spies are connected before speak(), so that no early report is missed.
        QSignalSpy spoken(&reports, &cSpeakerReports::fileSpoken);
        QSignalSpy finished(&reports, &cSpeakerReports::speakFinished);
        speaker.speak(jobs, speech::defaultVoice());
        QVERIFY(finished.wait(60000));
        // One failed file makes the whole run unsuccessful, but the reason stays empty because the
        // error belongs to that file's own report.
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toString(), QString());
        QCOMPARE(spoken.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(spoken.at(i).at(0).toInt(), i);
            QCOMPARE(spoken.at(i).at(1).toBool(), i != 1);
        }
        QVERIFY(!spoken.at(1).at(2).toString().isEmpty());
        QVERIFY(speech::isSpokenDraft(jobs.at(0).path));
        QVERIFY(speech::isSpokenDraft(jobs.at(2).path));
    }

    void speakerWithoutVoiceSaysWhyOnce()
    {
        speech::cVoice voice = speech::defaultVoice();
        voice.name = QStringLiteral("no-such-voice");
        cSpeaker speaker;
        cSpeakerReports reports(&speaker);
        QSignalSpy spoken(&reports, &cSpeakerReports::fileSpoken);
        QSignalSpy finished(&reports, &cSpeakerReports::speakFinished);
        speaker.speak({ { QStringLiteral("Вокзал"), m_dir.filePath(QStringLiteral("none.wav")) } }, voice);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(finished.first().at(1).toString().contains(QStringLiteral("no-such-voice")));
        // The voice fails before any job is tried, so the reason comes once with speakFinished and
        // not again for each file.
        QCOMPARE(spoken.count(), 0);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.wav"))));
    }

    void cancelStopsAfterTheCurrentFile()
    {
        QList<cSpeaker::cJob> jobs;
        // Enough jobs that the run is still under way when the cancel arrives after the first
        // report.
        for (int i = 0; i < 500; ++i)
            jobs.append(
                { QStringLiteral("Остановка номер %1").arg(i), m_dir.filePath(QStringLiteral("many%1.wav").arg(i)) });
        cSpeaker speaker;
        cSpeakerReports reports(&speaker);
        QSignalSpy spoken(&reports, &cSpeakerReports::fileSpoken);
        QSignalSpy finished(&reports, &cSpeakerReports::speakFinished);
        speaker.speak(jobs, speech::defaultVoice());
        QVERIFY(spoken.wait(60000));
        speaker.cancel();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        // More than one file may be finished by then, so the test asks only for fewer than 500,
        // and that the last was never written.
        QVERIFY(spoken.count() < jobs.size());
        QVERIFY(!QFile::exists(jobs.last().path));
    }
};

// Runs with a QCoreApplication, which gives the queued signals an event loop without needing a
// display.
QTEST_GUILESS_MAIN(tst_speech)
#include "tst_speech.moc"
