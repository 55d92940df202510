/*
 * Checks the sound player from outside, through its log lines, its signals and the samples that
 * reach a capture device. A test writes a tone file, hands it to a player, waits in the event loop
 * until the player's thread has ended, and then measures what was captured. The log and the
 * temporary directory are shared by the test functions: the log is emptied before every function
 * and data row, while files stay until the end. The choice of device from the real command line
 * needs a process of its own, so the program can start itself again with an environment variable
 * set, and main then runs one player instead of the tests.
 */
#include "audio.h"
#include "cplayer.h"
#include "soundtest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace soundtest;

namespace {

// Output rate given to the players. Captured lengths are counted at this rate, so 0.25 s of sound
// is 2000 samples per channel whatever the file's own rate.
const int kRate = 8000;
// Milliseconds, as an upper limit: the waits return as soon as their condition holds.
const int kWait = 20000;
// Does two jobs: its presence selects the child run in main, and its value is the file to play.
const char kChildVariable[] = "STCR_PLAYER_CHILD";

// Builds the expected form of those log messages that arrive with quotation marks around them.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A second run of this program that builds one player from its real command
// line, plays the file named after its options and exits when it finished.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    cPlayer player(kRate);
    // Queued, because quit has no effect before exec has started. If the playback ends that early,
    // the call waits in the event queue and still stops the loop.
    QObject::connect(&player, &cPlayer::playFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    player.play(qEnvironmentVariable(kChildVariable));
    // Gives up with exit code 1, which the parent tells apart from the 0 of a finished playback.
    QTimer::singleShot(kWait, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

} // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the one
// it is named after.
class tst_player : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase has succeeded. QTest runs no test function if that one fails, so
    // the tests may use it without a check.
    std::unique_ptr<cLogCapture> m_log;
    // One directory for all tests, so file names must not clash. In particular nothing may create
    // missing.wav, which two tests need to be absent.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Looks for a line made of a handle and the given error code, and lets the first such line
    // decide. The handle's value can't be predicted, so it is judged only as zero or not:
    // audio::Ok needs a nonzero handle, any other code needs 0.
    bool handleLogged(int error) const
    {
        // The anchors keep out lines with a label: "BASS_Init: 1 0" does not start with a digit
        // and can't be mistaken for a handle.
        const QRegularExpression line(QStringLiteral("^(\\d+) %1$").arg(error));
        for (const QString &l : m_log->lines()) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch())
                return error == audio::Ok ? m.captured(1) != QLatin1String("0") : m.captured(1) == QLatin1String("0");
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(installCaptureDevice());
        QVERIFY(m_dir.isValid());
        // After QTest's own handler, which it installs when it starts.
        m_log = std::make_unique<cLogCapture>();
    }

    void init() { m_log->clear(); }

    void constructorLogsVersionAndDevice()
    {
        cPlayer player(kRate);
        // Holds only while the test program itself is started without a /sound option.
        QCOMPARE(player.device(), -1);
        // Compares the whole log, so it also shows that construction does not yet open the device:
        // a BASS_Init line would make the lists differ.
        QCOMPARE(m_log->lines(),
            QStringList({ QStringLiteral("BASS Ver: %1").arg(audio::version()),
                quoted(QStringLiteral("BASS is using device:")) + QStringLiteral(" -1") }));
        QVERIFY(!player.isRunning());
    }

    void soundArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("warning");
        const QString prog = QStringLiteral("/usr/bin/stopcaster");
        const QString convert = QStringLiteral("Error in setting sound device (convert)");
        const QString param = QStringLiteral("Error in setting sound device (param)");
        QTest::newRow("no option") << QStringList { prog } << -1 << QString();
        QTest::newRow("device 3") << QStringList { prog, QStringLiteral("/sound:3") } << 3 << QString();
        // Device 0 is a valid choice and must stay distinct from -1, the result when no device is
        // chosen.
        QTest::newRow("device 0 among others")
            << QStringList { prog, QStringLiteral("-x"), QStringLiteral("/sound:0") } << 0 << QString();
        // Empty text after the colon counts as a failed conversion; the other warning is for a
        // surplus colon, as in /sound:1:2.
        QTest::newRow("nothing after the colon") << QStringList { prog, QStringLiteral("/sound:") } << -1 << convert;
        QTest::newRow("not a number") << QStringList { prog, QStringLiteral("/sound:two") } << -1 << convert;
        QTest::newRow("second colon") << QStringList { prog, QStringLiteral("/sound:1:2") } << -1 << param;
        QTest::newRow("capitals") << QStringList { prog, QStringLiteral("/SOUND:2") } << 2 << QString();
        QTest::newRow("mixed case") << QStringList { prog, QStringLiteral("/Sound:4") } << 4 << QString();
        QTest::newRow("malformed in capitals") << QStringList { prog, QStringLiteral("/SOUND:x") } << -1 << convert;
        // The first /sound option settles the result even when it is malformed: /sound:x gives -1
        // and a warning, and the valid /sound:2 after it is not tried.
        QTest::newRow("malformed first decides")
            << QStringList { prog, QStringLiteral("/sound:x"), QStringLiteral("/sound:2") } << -1 << convert;
        QTest::newRow("valid first decides")
            << QStringList { prog, QStringLiteral("/sound:2"), QStringLiteral("/sound:1:2") } << 2 << QString();
    }

    void soundArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, device);
        QFETCH(QString, warning);
        QCOMPARE(cPlayer::deviceFromArguments(arguments), device);
        // An empty warning stands for an empty log, so a valid option must not log anything at
        // all.
        QCOMPARE(m_log->lines(), warning.isEmpty() ? QStringList() : QStringList { quoted(warning) });
    }

    // The device comes from the program's real command line; a device that
    // does not exist fails on the output's line and the playback still ends.
    void commandLineChoosesDevice()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path(QStringLiteral("missing.wav")));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("/sound:7") });
        // Twice the child's own limit, so a stuck child has ended itself with code 1 before this
        // wait runs out.
        QVERIFY(child.waitForFinished(kWait * 2));
        // The child installs no log capture, so its messages go to standard error. Splitting them
        // lets the checks below compare whole lines.
        const QStringList err = QString::fromLocal8Bit(child.readAllStandardError()).split(QLatin1Char('\n'));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(err.contains(quoted(QStringLiteral("BASS is using device:")) + QStringLiteral(" 7")));
        QVERIFY(err.contains(QStringLiteral("BASS_Init: 0 %1").arg(audio::ErrorDevice)));
    }

    void playsFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("wav at the output rate") << QStringLiteral("wav") << kRate << 1;
        QTest::newRow("wav 44100 Hz stereo") << QStringLiteral("wav") << 44100 << 2;
        QTest::newRow("mp3 22050 Hz mono") << QStringLiteral("mp3") << 22050 << 1;
        QTest::newRow("flac 16000 Hz stereo") << QStringLiteral("flac") << 16000 << 2;
        QTest::newRow("ogg 48000 Hz mono") << QStringLiteral("ogg") << 48000 << 1;
    }

    // Every channel arrives at the device at its pitch and for its length.
    void playsFile()
    {
        QFETCH(QString, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        const double seconds = 0.25;
        const QString wav = path(QStringLiteral("tone-%1-%2.wav").arg(rate).arg(channels));
        QVERIFY(writeWav(wav, rate, channels, seconds));
        QString file = wav;
        if (format != QLatin1String("wav")) {
            file = path(QStringLiteral("tone-%1-%2.%3").arg(rate).arg(channels).arg(format));
            // The other formats are encoded from the same WAV tone, so the expected pitch and
            // length stay the same.
            QVERIFY(convert(wav, file, rate));
        }

        cPlayer player(kRate);
        QSignalSpy played(&player, &cPlayer::playFinished);
        QSignalSpy ended(&player, &QThread::finished);
        player.play(file);
        // Waits for the thread rather than for playFinished, so that the playback is completely
        // over before the samples are read and playFinished is counted.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWait);
        QCOMPARE(played.count(), 1);
        QVERIFY(m_log->contains(QStringLiteral("BASS_Init: 1 0")));
        QVERIFY(handleLogged(audio::Ok));
        QVERIFY(m_log->contains(QStringLiteral("BASS_ChannelPlay: 0")));

        const QVector<qint16> captured = capturedSamples();
        for (int c = 0; c < channels; ++c) {
            const QVector<qint16> audible = audibleChannel(captured, channels, c);
            const double length = audible.size() / double(kRate);
            // The tolerance is 80 samples at the output rate, which leaves room for the edges that
            // resampling and lossy formats blur.
            QVERIFY2(qAbs(length - seconds) < 0.01, qPrintable(QStringLiteral("%1 s").arg(length)));
            const double frequency = toneFrequency(audible, kRate);
            // Channel 0 carries 440 Hz and channel 1 carries 880 Hz, so swapped or mixed channels
            // fail. The tolerance is 8.8 Hz for both.
            QVERIFY2(qAbs(frequency - 440 * (c + 1)) < 440 * 0.02, qPrintable(QStringLiteral("%1 Hz").arg(frequency)));
        }
    }

    // A file at the output's rate and channel count reaches the device sample
    // for sample, with nothing but the device's silence around it.
    void playsSampleExact()
    {
        const QString file = path(QStringLiteral("exact.wav"));
        QVERIFY(writeWav(file, kRate, 1, 0.2));
        cPlayer player(kRate);
        QSignalSpy ended(&player, &QThread::finished);
        player.play(file);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWait);

        // The tone begins with a zero sample.
        const QVector<qint16> expected = toneSamples(kRate, 1, 0.2);
        const QVector<qint16> captured = capturedSamples();
        const auto silent = [](qint16 s) { return s == 0; };
        // Steps back one from the first nonzero sample to include the tone's leading zero. With an
        // empty capture, or one that starts on a nonzero sample, begin is -1 and the next check
        // fails. With nothing but silence it is the last index, and the size check fails.
        const int begin = int(std::find_if_not(captured.cbegin(), captured.cend(), silent) - captured.cbegin()) - 1;
        QVERIFY(begin >= 0);
        QVERIFY(captured.size() >= begin + expected.size());
        QCOMPARE(captured.mid(begin, expected.size()), expected);
        const QVector<qint16> tail = captured.mid(begin + expected.size());
        QVERIFY(std::all_of(tail.cbegin(), tail.cend(), silent));
    }

    void unplayableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray() << int(audio::ErrorFileOpen);
        QTest::newRow("not a sound") << QStringLiteral("text.wav") << QByteArray("just text\n")
                                     << int(audio::ErrorFileFormat);
        // Has the same error as a missing file, but reaches the player as an empty string.
        QTest::newRow("empty name") << QString() << QByteArray() << int(audio::ErrorFileOpen);
    }

    // No sound, every step logged with its failure, and the end announced.
    void unplayableFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        // An empty name is not joined to the directory, since that would yield the directory's own
        // path.
        const QString file = name.isEmpty() ? QString() : path(name);
        if (!content.isEmpty()) {
            // The block closes the file, and so flushes it, before the player opens it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        cPlayer player(kRate);
        QSignalSpy played(&player, &cPlayer::playFinished);
        player.play(file);
        QTRY_COMPARE_WITH_TIMEOUT(played.count(), 1, kWait);
        // The device opens successfully even here; the failure belongs to the file, and starting
        // the channel then fails for want of a handle.
        QVERIFY(m_log->contains(QStringLiteral("BASS_Init: 1 0")));
        QVERIFY(m_log->contains(QStringLiteral("0 %1").arg(error)));
        QVERIFY(m_log->contains(QStringLiteral("BASS_ChannelPlay: %1").arg(audio::ErrorHandle)));
        QTRY_VERIFY_WITH_TIMEOUT(!player.isRunning(), kWait);
    }

    // A FIFO waits in its opening for a writer that never comes. It is not
    // opened, so its player ends, and the other page's player, which shares
    // the audio layer with it, plays as usual.
    void fifoIsNotOpened()
    {
#ifdef Q_OS_WIN
        QSKIP("a FIFO, which Windows has not");
#else
        const QString fifo = path(QStringLiteral("pipe.wav"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString file = path(QStringLiteral("beside-pipe.wav"));
        QVERIFY(writeWav(file, kRate, 1, 0.1));
        cPlayer blocked(kRate);
        cPlayer other(kRate);
        QSignalSpy blockedEnded(&blocked, &QThread::finished);
        QSignalSpy otherEnded(&other, &QThread::finished);
        // The FIFO goes first, so that a player stuck on it would already be in the way of the
        // other one.
        blocked.play(fifo);
        other.play(file);
        // A QTRY macro would return from the function on a timeout and destroy the players before
        // the code below could release them.
        const bool ended
            = QTest::qWaitFor([&]() { return blockedEnded.count() == 1 && otherEnded.count() == 1; }, kWait);
        if (!ended) {
            // A writer lets a reader that waits in its opening go, so that
            // the players can be destroyed and the failure reported.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // Without a waiting reader the non-blocking open fails at once instead of hanging, and
            // there is nothing to close.
            if (fd >= 0)
                ::close(fd);
        }
        QVERIFY(ended);
        QVERIFY(m_log->contains(QStringLiteral("0 %1").arg(audio::ErrorFileOpen)));
        QVERIFY(m_log->contains(QStringLiteral("BASS_ChannelPlay: 0")));
#endif
    }

    // A request during a playback is dropped, not queued; once the sound has
    // ended the next one plays.
    void secondPlayWhilePlaying()
    {
        const QString first = path(QStringLiteral("first.wav"));
        const QString second = path(QStringLiteral("second.wav"));
        QVERIFY(writeWav(first, kRate, 1, 0.25));
        QVERIFY(writeWav(second, kRate, 2, 0.1));
        cPlayer player(kRate);
        QSignalSpy ended(&player, &QThread::finished);

        player.play(first);
        player.play(second);
        // Checked without waiting: the refusal is logged before play returns.
        QCOMPARE(m_log->count(quoted(QStringLiteral("Sound is already playing"))), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWait);
        // 0.25 s is 2000 samples, give or take 80.
        QVERIFY(qAbs(audibleChannel(capturedSamples(), 1, 0).size() - kRate / 4) < kRate / 100);

        player.play(second);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, kWait);
        // Reads the second channel of the stereo file, where 0.1 s is 800 samples. This relies on
        // the capture no longer holding the first sound.
        QVERIFY(qAbs(audibleChannel(capturedSamples(), 2, 1).size() - kRate / 10) < kRate / 100);
        QCOMPARE(m_log->count(quoted(QStringLiteral("Sound is already playing"))), 1);
    }

    // The two pages' players share nothing: both open the audio system, play
    // and close it again at the same time.
    void twoPlayersAtOnce()
    {
        const QString file = path(QStringLiteral("both.wav"));
        QVERIFY(writeWav(file, kRate, 1, 0.25));
        cPlayer first(kRate);
        cPlayer second(kRate);
        QSignalSpy firstEnded(&first, &QThread::finished);
        QSignalSpy secondEnded(&second, &QThread::finished);
        first.play(file);
        second.play(file);
        QTRY_COMPARE_WITH_TIMEOUT(firstEnded.count(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(secondEnded.count(), 1, kWait);
        // Both players write to the same log, so each expected line must appear twice.
        QCOMPARE(m_log->count(QStringLiteral("BASS_Init: 1 0")), 2);
        QCOMPARE(m_log->count(QStringLiteral("BASS_ChannelPlay: 0")), 2);
    }

    // The owner goes while a long sound plays: the playback stops early and
    // the thread has ended before the player is gone.
    void destroyedWhilePlaying()
    {
        const QString file = path(QStringLiteral("long.wav"));
        QVERIFY(writeWav(file, kRate, 1, 10));
        auto owner = std::make_unique<QObject>();
        // Owned by its parent, so the pointer is dead once owner is reset. The spy keeps its count
        // beyond that.
        auto *player = new cPlayer(kRate, owner.get());
        QSignalSpy played(player, &cPlayer::playFinished);
        player->play(file);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QStringLiteral("BASS_ChannelPlay: 0")), kWait);
        // Waits for more than 800 samples, so that the player is destroyed in the middle of the
        // sound and not before it begins.
        QTRY_VERIFY_WITH_TIMEOUT(capturedSamples().size() > kRate / 10, kWait);
        owner.reset();
        // No wait here: the destruction itself must have announced the end by the time reset
        // returns.
        QCOMPARE(played.count(), 1);
        // The whole sound would be 80000 samples, so fewer than 40000 shows that it was cut short.
        QVERIFY(capturedSamples().size() < kRate * 5);
    }
};

int main(int argc, char **argv)
{
    // Must come before qExec, which would otherwise run the tests again in the child and take
    // /sound:7 for an argument of its own.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    tst_player test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player.moc"
