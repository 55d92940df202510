#include "cconverter.h"
#include "devicewav.h"
#include "testhelpers.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Reads at a byte offset without a bounds check, so the caller has to know that four bytes lie
// there; the header test verifies that a file is longer than 44 bytes before it reads any field.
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
    // Zero counts as positive, here and in the comparison below, so a sample of exactly zero
    // between a positive and a negative one gives one crossing and not two. A wave that begins
    // below zero adds one crossing at its first sample, which the callers' tolerance absorbs.
    qint16 previous = 0;
    // Stops before a lone last byte, since a sample needs two.
    for (int at = devicewav::kHeaderSize; at + 1 < wav.size(); at += 2) {
        const qint16 sample = qFromLittleEndian<qint16>(wav.constData() + at);
        if ((previous < 0 && sample >= 0) || (previous >= 0 && sample < 0))
            ++crossings;
        previous = sample;
    }
    return crossings;
}

using devicewav::chunk;

// Builds the 16-byte body of a WAV format chunk, without its id and size. The type of each value
// decides how many bytes are written, hence the casts. For (1, 1, 8000, 16) the derived fields are
// 8000 * 1 * 16 / 8 = 16000 bytes a second and 1 * 16 / 8 = 2 bytes a frame.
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
    // The RIFF size counts what follows the size field: the four bytes of "WAVE" and the chunks,
    // but not the eight bytes of "RIFF" and the size itself.
    qToLittleEndian(quint32(chunks.size() + 4), size);
    return r.append(size, 4).append("WAVE", 4).append(chunks);
}

// Takes the converter's reports on the test's thread through queued
// connections, so that the spies on its signals, made before a run starts,
// are filled on this thread only.
class cReports : public QObject
{
    Q_OBJECT

public:
    // Has to run on the thread that later runs the event loop, because queued calls are delivered
    // on the thread this object lives in. Nothing arrives until that loop turns, so even a run
    // that ends inside convertFiles() is still seen by a wait that begins afterwards.
    explicit cReports(cConverter *converter)
    {
        connect(converter, &cConverter::fileStarted, this, &cReports::started, Qt::QueuedConnection);
        connect(converter, &cConverter::fileProcessed, this, &cReports::processed, Qt::QueuedConnection);
        connect(converter, &cConverter::convertCancelled, this, &cReports::cancelled, Qt::QueuedConnection);
        connect(converter, &cConverter::ffmpegUnavailable, this, &cReports::unavailable, Qt::QueuedConnection);
        connect(converter, &cConverter::convertFinished, this, &cReports::finished, Qt::QueuedConnection);
        // What each start was numbered, against the files reported before it.
        connect(this, &cReports::processed, this, [this]() { ++m_processed; });
        // Stores the number together with the count of files reported so far, at the moment the
        // start is delivered. The count cannot be rebuilt later from separate spies, as they don't
        // record how their signals interleave.
        connect(this, &cReports::started, this, [this](const QString &, int number) {
            m_numbers.append({ number, m_processed });
        });
    }
    QList<QPair<int, int>> numbers() const { return m_numbers; }

signals:
    void started(const QString &fn, int number, int total);
    void processed(const QString &fn, bool result);
    void cancelled(const QStringList &notConverted);
    void unavailable(const QString &program, const QString &reason);
    void finished(bool ok);

private:
    int m_processed = 0;
    QList<QPair<int, int>> m_numbers;
};

// What one run reported. When the wait times out, finished and ok both stay false, so a test that
// checks finished can tell a hang from a run that ended with failures.
struct Run
{
    // Source name and result, in the order of arrival, which need not be the order of the queue
    // when several jobs run.
    QList<QPair<QString, bool>> processed;
    // Each start's number, with the files reported before it arrived.
    QList<QPair<int, int>> numbers;
    QStringList cancelled;
    // One entry for each report, holding the program and the reason; both are empty when no ffmpeg
    // was found.
    QList<QStringList> unavailable;
    bool finished = false;
    bool ok = false;
};

// Runs the converter over `files` into `outDir` and collects its reports.
Run convert(cConverter &converter, const QString &outDir, const QStringList &files)
{
    Run run;
    converter.setOutputDir(outDir);
    // The relay and the spies must exist before convertFiles(), or early reports would be lost.
    // The spies listen to the relay and not to the converter, whose signals may come from another
    // thread.
    cReports reports(&converter);
    QSignalSpy processed(&reports, &cReports::processed);
    QSignalSpy cancelled(&reports, &cReports::cancelled);
    QSignalSpy unavailable(&reports, &cReports::unavailable);
    QSignalSpy finished(&reports, &cReports::finished);
    converter.convertFiles(files);
    // Turns the event loop, which is what delivers the queued reports. They arrive in the order
    // they were posted, so those sent ahead of the finish are already in the spies when this
    // returns.
    if (finished.wait(120000)) {
        run.finished = true;
        run.ok = finished.first().first().toBool();
    }
    for (const QList<QVariant> &p : processed)
        run.processed.append({ p.at(0).toString(), p.at(1).toBool() });
    run.numbers = reports.numbers();
    if (!cancelled.isEmpty())
        run.cancelled = cancelled.first().first().toStringList();
    for (const QList<QVariant> &u : unavailable)
        run.unavailable << QStringList { u.at(0).toString(), u.at(1).toString() };
    return run;
}

} // namespace

// The converter runs the ffmpeg.exe beside the program before any on PATH,
// and the Windows build's tests lie beside the bundled one.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PATH_FFMPEG() QSKIP("the ffmpeg.exe beside the test program comes before any stand-in on PATH")
#else
#define SKIP_WITHOUT_PATH_FFMPEG()
#endif

class tst_converter : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and deleted with this object. Tests write their output to folders of
    // their own; failures() is the one that adds a source here.
    QTemporaryDir m_src;

private slots:
    // QtTest calls this once before the other slots, and skips them if a check in here fails, so
    // they can rely on the sources being present.
    void initTestCase()
    {
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("Stop 1.MP3")), 1.0));
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("tone.flac")), 0.5));
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("tone.ogg")), 0.5));
        // Already in the device's format, with a metadata chunk whose text
        // holds "data" ahead of the sample data.
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("listed.wav")), 0.25,
            { QStringLiteral("-metadata"), QStringLiteral("comment=metadata holds data here") }, 8000, 1));
        // One output name for a long and a short source.
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("clash.flac")), 2.0));
        QVERIFY(testhelpers::makeTone(m_src.filePath(QStringLiteral("clash.ogg")), 0.25));
        // A sound file's extension on plain text, so that the failure has to come from the content
        // and not from the name.
        QFile text(m_src.filePath(QStringLiteral("notes.mp3")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is not a sound file\n");
    }

    // Five names go in but four files are reported, as the empty name is passed over without a
    // report. The four give three outputs, because tone.flac and tone.ogg both become tone.wav;
    // both last half a second, so the checks hold whichever of them is left.
    void convertsToDeviceFormat()
    {
        QTemporaryDir out;
        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        converter.setFileNameType(cConverter::ReplaceExtension);
        const QStringList files
            = { m_src.filePath(QStringLiteral("Stop 1.MP3")), m_src.filePath(QStringLiteral("tone.flac")), QString(),
                  m_src.filePath(QStringLiteral("tone.ogg")), m_src.filePath(QStringLiteral("listed.wav")) };
        const Run run = convert(converter, out.path(), files);
        QVERIFY(run.finished);
        QVERIFY(run.ok);
        QCOMPARE(run.processed.size(), 4);
        QCOMPARE(run.numbers.size(), 4);
        for (const auto &p : run.processed)
            QVERIFY2(p.second, qPrintable(p.first));

        QCOMPARE(testhelpers::filesIn(out.path()),
            (QStringList { QStringLiteral("Stop 1.wav"), QStringLiteral("listed.wav"), QStringLiteral("tone.wav") }));

        // Lengths in seconds, from which the checks below derive sample and crossing counts. "Stop
        // 1.wav" should hold 8000 samples, give or take 80, and cross zero about 880 times;
        // "listed.wav" should hold 2000, give or take 20, with about 220 crossings.
        const struct
        {
            const char *name;
            double seconds;
        } expected[] = { { "Stop 1.wav", 1.0 }, { "tone.wav", 0.5 }, { "listed.wav", 0.25 } };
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
            // The data size has to reach exactly to the end of the file, which rules out both a
            // size left open and a chunk after the samples.
            QCOMPARE(le32(wav, 40), quint32(wav.size() - 44));
            const double samples = (wav.size() - 44) / 2.0;
            // Lossy formats may pad or trim a little at the ends, so the length is compared within
            // one percent and not exactly.
            QVERIFY2(qAbs(samples - e.seconds * 8000) <= e.seconds * 8000 * 0.01,
                qPrintable(QStringLiteral("%1: %2 samples").arg(QLatin1String(e.name)).arg(samples)));
            const double tone = 880 * e.seconds;
            QVERIFY2(qAbs(zeroCrossings(wav) - tone) < tone * 0.05, e.name);
        }

        // Samples of a source already in the device's format come through
        // unchanged, although its metadata says "data" before them.
        const QByteArray source = testhelpers::readFile(m_src.filePath(QStringLiteral("listed.wav")));
        const int list = source.indexOf("LIST");
        // Checks the source itself: "data" must appear inside the metadata ahead of its last
        // occurrence, or the comparison below would prove nothing about telling the two apart.
        QVERIFY(list > 0 && source.indexOf("data", list) < source.lastIndexOf("data"));
        const QByteArray converted = testhelpers::readFile(out.filePath(QStringLiteral("listed.wav")));
        // Lines the two up from the end, since the source's header is longer than 44 bytes by the
        // metadata chunk.
        QCOMPARE(converted.mid(44), source.right(converted.size() - 44));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::newRow("missing source") << QStringLiteral("absent.mp3") << QStringLiteral("absent.wav");
        QTest::newRow("not audio") << QStringLiteral("notes.mp3") << QStringLiteral("notes.wav");
        // A good sound under a name without an extension. The output name would equal the source
        // name, and the file is expected to fail despite its content.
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
        const Run run = convert(converter, out.path(), { m_src.filePath(source) });
        QVERIFY(run.finished);
        QVERIFY(!run.ok);
        QCOMPARE(run.processed, (QList<QPair<QString, bool>> { { m_src.filePath(source), false } }));
        QCOMPARE(testhelpers::readFile(out.filePath(output)), stale);
        // Also shows that a failed conversion leaves no temporary file behind.
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList { output });
    }

    void noFfmpegOnPath()
    {
        SKIP_WITHOUT_PATH_FFMPEG();
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        QTemporaryDir out;
        cConverter converter;
        const QStringList files = { m_src.filePath(QStringLiteral("tone.flac")),
            m_src.filePath(QStringLiteral("tone.ogg")), m_src.filePath(QStringLiteral("Stop 1.MP3")) };
        const Run run = convert(converter, out.path(), files);
        // Put back before the first check, because a failing QVERIFY returns from the function at
        // once and would leave the later tests without ffmpeg.
        qputenv("PATH", oldPath);
        QVERIFY(run.finished);
        QVERIFY(!run.ok);
        QCOMPARE(run.processed.size(), 3);
        for (const auto &p : run.processed)
            QVERIFY(!p.second);
        // Said once for the run, not once a file.
        QCOMPARE(run.unavailable, (QList<QStringList> { { QString(), QString() } }));
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void ffmpegThatDoesNotStart()
    {
        SKIP_WITHOUT_PATH_FFMPEG();
        testhelpers::FakeFfmpeg fake { QString() };
        // The program is found on PATH, but the system cannot start it because its interpreter
        // does not exist. That is a different case from finding none: the report then names the
        // program and gives a reason.
        QVERIFY(testhelpers::writeFile(fake.program(), "#!/nonexistent/interpreter\n"));
        QTemporaryDir out;
        cConverter converter;
        // With one job the second file comes after the first start has failed, and must not bring
        // a second report.
        converter.setJobs(1);
        const Run run = convert(converter, out.path(), { QStringLiteral("a.mp3"), QStringLiteral("b.mp3") });
        QVERIFY(!run.ok);
        QCOMPARE(run.processed.size(), 2);
        QCOMPARE(run.unavailable.size(), 1);
        QCOMPARE(run.unavailable.first().first(), fake.program());
        QVERIFY(!run.unavailable.first().last().isEmpty());
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void namesThatLookLikeOptions()
    {
        // Relative names that ffmpeg would take for an option or a protocol.
        QTemporaryDir dir;
        for (const char *name : { "-y.wav", "http:x.wav" })
            QVERIFY(QFile::copy(m_src.filePath(QStringLiteral("listed.wav")), dir.filePath(QString::fromLatin1(name))));
        QTemporaryDir out;
        const QString cwd = QDir::currentPath();
        // The names only look like options while they are relative, so the run needs the sources
        // in the current folder. It is restored before the checks, as a failing one returns from
        // the test.
        QDir::setCurrent(dir.path());
        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        const Run run = convert(converter, out.path(), { QStringLiteral("-y.wav"), QStringLiteral("http:x.wav") });
        QDir::setCurrent(cwd);
        QVERIFY(run.ok);
        QCOMPARE(
            testhelpers::filesIn(out.path()), (QStringList { QStringLiteral("-y.wav"), QStringLiteral("http:x.wav") }));
        // The last 4000 bytes of the source are its samples: 0.25 seconds of 8000 samples at two
        // bytes each. The output must hold exactly these after its header.
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("-y.wav"))).mid(44),
            testhelpers::readFile(dir.filePath(QStringLiteral("-y.wav"))).right(4000));
    }

    // A source that never ends (a FIFO, a device) fails at once, and the
    // files after it convert.
    void sourcesThatAreNoFileFail_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("FIFO") << "fifo.mp3";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("/dev/urandom") << "/dev/urandom";
    }

    void sourcesThatAreNoFileFail()
    {
#ifdef Q_OS_WIN
        QSKIP("FIFOs and POSIX devices");
#else
        QFETCH(QString, source);
        QTemporaryDir dir;
        if (!source.startsWith(QLatin1Char('/'))) {
            source = dir.filePath(source);
            // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would
            // wait without end.
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        }
        QTemporaryDir out;
        cConverter converter;
        // One job makes the reports come in queue order, which the comparison below relies on, and
        // means that a source that blocked would hold up the good file behind it.
        converter.setJobs(1);
        const QString tone = m_src.filePath(QStringLiteral("tone.flac"));
        const Run run = convert(converter, out.path(), { source, tone });
        QVERIFY(run.finished);
        QVERIFY(!run.ok);
        QCOMPARE(run.processed, (QList<QPair<QString, bool>> { { source, false }, { tone, true } }));
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList { QStringLiteral("tone.wav") });
#endif
    }

    // ffmpeg reads local files only, and a run that does not end fails at
    // its deadline; the next file converts.
    void ffmpegIsBoundedInWhatItReadsAndHowLong()
    {
        SKIP_WITHOUT_PATH_FFMPEG();
        testhelpers::FakeFfmpeg fake(QStringLiteral("echo \"$@\" >> \"$(dirname \"$0\")/arguments\"\n")
            + testhelpers::FakeFfmpeg::hangingBody());
        // With the base at its usual 60000 ms, a source of 5000 bytes gets 60000 + 5000 ms, one
        // more for each byte.
        QCOMPARE(cConverter::deadlineMs(5000), 65000);
        // The base is static and holds for every converter in the process. Here it gives a
        // deadline of 300 + 10 = 310 ms, and it goes back to 60000 before the checks so that a
        // failure cannot leave it short.
        cConverter::setBaseDeadlineMs(300);
        QTemporaryDir out;
        // The deadline grows with the source: 10 ms more for these 10 bytes.
        const QString tone = out.filePath(QStringLiteral("short.mp3"));
        QVERIFY(testhelpers::writeFile(tone, "0123456789"));
        // The source lies in the outer folder, so the output gets a folder of its own that must be
        // empty after the failure.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("converted")));
        cConverter converter;
        const Run run = convert(converter, out.filePath(QStringLiteral("converted")), { tone });
        cConverter::setBaseDeadlineMs(60000);
        QVERIFY(run.finished);
        QCOMPARE(run.processed, (QList<QPair<QString, bool>> { { tone, false } }));
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("converted"))).isEmpty());
        const QByteArray arguments = testhelpers::readFile(fake.path(QStringLiteral("arguments")));
        // echo joins the arguments with single spaces, so this match checks their order too.
        // ffmpeg applies an option to the file named after it, so the whitelist has to stand
        // before -i.
        QVERIFY2(arguments.contains("-protocol_whitelist file -i file:"), arguments.constData());
    }

    void exitStatusDecides_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("trailer");
        QTest::addColumn<bool>("converted");
        QTest::newRow("success") << 0 << true << true;
        QTest::newRow("failure despite a good output") << 3 << true << false;
        // As ffmpeg ends on a full disk: "Error writing trailer", and 0.
        QTest::newRow("success without a trailer") << 0 << false << false;
    }

    // The stand-in writes an output in the device's format, its data size
    // filled in by the trailer or left open, then exits as the row says.
    void exitStatusDecides()
    {
        SKIP_WITHOUT_PATH_FFMPEG();
        QFETCH(int, exitCode);
        QFETCH(bool, trailer);
        QFETCH(bool, converted);
        // The loop leaves the last argument, the output, in "last"; "${last#file:}" strips the
        // protocol prefix so that cp gets a plain path. The prepared file is thus copied to
        // wherever the converter asked for its output.
        testhelpers::FakeFfmpeg fake(QStringLiteral("for a; do last=\"$a\"; done\n"
                                                    "cp \"$(dirname \"$0\")/valid.wav\" \"${last#file:}\"\nexit %1")
                                         .arg(exitCode));
        // Both variants carry the same 400 bytes of samples and differ only in the size field, so
        // the row without a trailer can fail on nothing but that field.
        QByteArray written = devicewav::header(trailer ? 400 : 0xFFFFFFFFu) + QByteArray(400, '\x05');
        QVERIFY(testhelpers::writeFile(fake.path(QStringLiteral("valid.wav")), written));
        QTemporaryDir out;
        cConverter converter;
        const Run run = convert(converter, out.path(), { m_src.filePath(QStringLiteral("tone.flac")) });
        QVERIFY(run.finished);
        QCOMPARE(run.ok, converted);
        if (converted)
            QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("tone.wav"))), written);
        else
            QVERIFY(testhelpers::filesIn(out.path()).isEmpty());
    }

    void keepExistingRewritesWithoutFfmpeg()
    {
        QTemporaryDir out;
        // The earlier file carries a metadata chunk; kept, it gets the plain header.
        const QByteArray samples(200, '\x07');
        // This file has 260 bytes: 12 of RIFF header, 24 for the format, 16 for the metadata and
        // 208 for the samples with their chunk header. After the run it must have 244, the plain
        // header and the same 200 bytes of samples.
        const QByteArray earlier
            = riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("LIST", "INFOdata") + chunk("data", samples));
        QFile f(out.filePath(QStringLiteral("kept.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
        f.close();

        testhelpers::FakeFfmpeg fake(QStringLiteral("exit 1"));
        cConverter converter;
        converter.setFileSaveType(cConverter::KeepExisting);
        const Run run = convert(converter, out.path(), { QStringLiteral("/nowhere/kept.mp3") });
        QVERIFY(run.ok);
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("kept.wav"))), devicewav::header(200) + samples);
    }

    // Two of four files hang in ffmpeg at once. Cancel kills both and
    // names all four as not converted; nothing is left in the output folder.
    void cancelStopsEveryRunningFfmpeg()
    {
#ifdef Q_OS_WIN
        QSKIP("a shell stand-in for ffmpeg and POSIX signals");
#else
        testhelpers::FakeFfmpeg fake(testhelpers::FakeFfmpeg::hangingBody());
        QTemporaryDir out;
        cConverter converter;
        converter.setJobs(2);
        // Wired by hand because convert() blocks until the run ends, while this test has to act in
        // the middle of it.
        cReports reports(&converter);
        QSignalSpy started(&reports, &cReports::started);
        QSignalSpy processed(&reports, &cReports::processed);
        QSignalSpy cancelled(&reports, &cReports::cancelled);
        QSignalSpy finished(&reports, &cReports::finished);
        converter.setOutputDir(out.path());
        const QStringList files
            = { QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3"), QStringLiteral("d.mp3") };
        converter.convertFiles(files);
        QTRY_COMPARE_WITH_TIMEOUT(fake.pids().size(), 2, 30000);
        const QList<int> pids = fake.pids();

        converter.cancel();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(started.count(), 2);
        // The two files that were still waiting are reported as failed too, although they were
        // never started, so a listener gets one result for each file.
        QCOMPARE(processed.count(), 4);
        for (const QList<QVariant> &p : processed)
            QCOMPARE(p.at(1).toBool(), false);
        QCOMPARE(cancelled.count(), 1);
        // The list must follow the queue order, whichever file was stopped first.
        QCOMPARE(cancelled.first().first().toStringList(), files);
        QVERIFY(converter.wait(30000));
        // Signal 0 delivers nothing and only asks whether the process exists. A child that was
        // killed but not yet waited for would still be found, so -1 shows that the converter also
        // collected it.
        for (int pid : pids)
            QCOMPARE(::kill(pid, 0), -1);
        QVERIFY(testhelpers::filesIn(out.path()).isEmpty());
#endif
    }

    void destroyingDuringHungFfmpegReturns()
    {
#ifdef Q_OS_WIN
        QSKIP("a shell stand-in for ffmpeg and POSIX signals");
#else
        testhelpers::FakeFfmpeg fake(testhelpers::FakeFfmpeg::hangingBody());
        QTemporaryDir out;
        auto *converter = new cConverter;
        converter->setJobs(2);
        converter->setOutputDir(out.path());
        converter->convertFiles({ QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3") });
        QTRY_COMPARE_WITH_TIMEOUT(fake.pids().size(), 2, 30000);
        // No cancel() comes first: the destructor alone has to stop the two running processes and
        // drop the third file, and return only once that is done.
        delete converter;
        for (int pid : fake.pids())
            QCOMPARE(::kill(pid, 0), -1);
        QVERIFY(testhelpers::filesIn(out.path()).isEmpty());
#endif
    }

    void numbersCountFinishedFiles_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << 1;
        QTest::newRow("three jobs") << 3;
    }

    // A start's number is one more than the files reported before it: never
    // ahead of the finished work, and 1, 2, 3, 4 when one file runs at a time.
    void numbersCountFinishedFiles()
    {
        QFETCH(int, jobs);
        QTemporaryDir out;
        cConverter converter;
        converter.setFileSaveType(cConverter::Overwrite);
        converter.setJobs(jobs);
        const QStringList files
            = { m_src.filePath(QStringLiteral("Stop 1.MP3")), m_src.filePath(QStringLiteral("tone.flac")),
                  m_src.filePath(QStringLiteral("tone.ogg")), m_src.filePath(QStringLiteral("listed.wav")) };
        const Run run = convert(converter, out.path(), files);
        QVERIFY(run.ok);
        QCOMPARE(run.numbers.size(), 4);
        for (const auto &n : run.numbers) {
            QVERIFY(n.first >= 1);
            // An upper bound and not an equality, since with several jobs other files can be
            // reported between the numbering of a start and its arrival here. Three starts at once
            // may all carry number 1.
            QVERIFY2(n.first - 1 <= n.second, qPrintable(QStringLiteral("%1 after %2").arg(n.first).arg(n.second)));
        }
        if (jobs == 1) {
            const QList<QPair<int, int>> sequential = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 } };
            QCOMPARE(run.numbers, sequential);
        }
    }

    void sameOutputInQueueOrder_data()
    {
        QTest::addColumn<int>("saveType");
        QTest::addColumn<double>("seconds");
        QTest::newRow("overwrite: the later wins") << int(cConverter::Overwrite) << 0.25;
        // The row's seconds tell which source the output came from: clash.flac lasts 2.0 and
        // clash.ogg 0.25. When existing files are kept, the later source finds clash.wav in place
        // and leaves it.
        QTest::newRow("keep: the earlier stays") << int(cConverter::KeepExisting) << 2.0;
    }

    // Two sources with one output, the earlier much longer to convert: the
    // later waits for it, as one after another, however many jobs run.
    void sameOutputInQueueOrder()
    {
        QFETCH(int, saveType);
        QFETCH(double, seconds);
        QTemporaryDir out;
        cConverter converter;
        converter.setFileSaveType(cConverter::fileSaveType(saveType));
        // More jobs than files, so nothing but the shared output name holds the second one back.
        converter.setJobs(4);
        const Run run = convert(converter, out.path(),
            { m_src.filePath(QStringLiteral("clash.flac")), m_src.filePath(QStringLiteral("clash.ogg")) });
        QVERIFY(run.ok);
        const QByteArray wav = testhelpers::readFile(out.filePath(QStringLiteral("clash.wav")));
        const double samples = (wav.size() - devicewav::kHeaderSize) / 2.0;
        // Expects about 2000 samples for the short source or 16000 for the long one. The margin of
        // 160 is far smaller than the gap between them.
        QVERIFY2(qAbs(samples - seconds * 8000) < 8000 * 0.02, qPrintable(QString::number(samples)));
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList { QStringLiteral("clash.wav") });
    }

    void jobsSetting_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("jobs");
        // Any setting that gives no positive number falls back to one job for each core, and to at
        // least one.
        const int cores = qMax(1, QThread::idealThreadCount());
        QTest::newRow("unset") << QVariant() << cores;
        QTest::newRow("two") << QVariant(2) << 2;
        QTest::newRow("as text") << QVariant(QStringLiteral("3")) << 3;
        QTest::newRow("zero") << QVariant(0) << cores;
        QTest::newRow("negative") << QVariant(-4) << cores;
        QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << cores;
    }

    void jobsSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(int, jobs);
        QSettings settings;
        // Clears what an earlier row may have left if one of its checks failed before the removal
        // at the end. An invalid QVariant then means that the key stays absent.
        settings.remove(QStringLiteral("Converter/Jobs"));
        if (setting.isValid())
            settings.setValue(QStringLiteral("Converter/Jobs"), setting);
        settings.sync();
        QCOMPARE(cConverter::configuredJobs(), jobs);
        cConverter converter;
        QCOMPARE(converter.jobs(), jobs);
        // Set directly, zero is raised to 1, unlike a zero in the settings, which stands for the
        // number of cores.
        converter.setJobs(0);
        QCOMPARE(converter.jobs(), 1);
        settings.remove(QStringLiteral("Converter/Jobs"));
    }

    // A name as long as the file system allows: the temporary file beside
    // the output must not need more.
    void longestNameConverts()
    {
        QTemporaryDir dir;
        // 251 characters and a four-character extension make 255, the usual limit for one file
        // name. The output is just as long, so a temporary name formed by adding to it would not
        // fit.
        const QString name = QString(251, QLatin1Char('n'));
        const QString source = dir.filePath(name + QStringLiteral(".ogg"));
        QVERIFY(QFile::copy(m_src.filePath(QStringLiteral("tone.ogg")), source));
        QTemporaryDir out;
        cConverter converter;
        const Run run = convert(converter, out.path(), { source });
        QVERIFY(run.ok);
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList { name + QStringLiteral(".wav") });
        QVERIFY(testhelpers::readFile(out.filePath(name + QStringLiteral(".wav"))).startsWith("RIFF"));
    }

    // Temporary files of processes that are gone, and of this process when
    // no conversion uses them, are removed by the next run into the folder;
    // those of a living process and every other file stay, converted sounds
    // whose names look like temporary ones among them.
    void staleTemporariesRemoved()
    {
        // A shell that ends at once, and one that waits for commands on its
        // input, open while the process object lives.
#ifdef Q_OS_WIN
        const QString shell = QStringLiteral("cmd.exe");
        const QStringList ending = { QStringLiteral("/c"), QStringLiteral("exit") };
#else
        const QString shell = QStringLiteral("/bin/sh");
        const QStringList ending = { QStringLiteral("-c"), QStringLiteral("exit") };
#endif
        QProcess gone;
        gone.start(shell, ending);
        QVERIFY(gone.waitForStarted(30000));
        // Has to be read while the process is still known to QProcess, which returns 0 for the id
        // once it has finished.
        const QString gonePid = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished(30000));
        QProcess living;
        living.start(shell, QStringList());
        QVERIFY(living.waitForStarted(30000));

        QTemporaryDir out;
        const QStringList stale = { QStringLiteral(".stcr-%1-1.part").arg(gonePid),
            QStringLiteral(".stcr-%1-ff.part").arg(QCoreApplication::applicationPid()),
            QStringLiteral(".stcr-%1-2.part").arg(gonePid) };
        // Only the first of these has the form of a temporary name, and it stays because its
        // process is alive. The others differ in form, two of them merely by ending in .wav.
        const QStringList kept = { QStringLiteral(".stcr-%1-3.part").arg(living.processId()),
            QStringLiteral(".stcr-%1-1.wav").arg(gonePid), QStringLiteral(".stcr-%1-4.part.wav").arg(gonePid),
            QStringLiteral(".stcr-notes.wav"), QStringLiteral("stop.wav") };
        for (const QString &name : stale + kept) {
            QVERIFY(testhelpers::writeFile(out.filePath(name), "RIFF"));
            // The name test looks at the form alone, so it also accepts the living process's file.
            // Whether such a file may be removed is decided separately, by the process id within
            // it.
            QVERIFY(cConverter::isTemporaryName(name) == (stale.contains(name) || name == kept.first()));
        }
        cConverter converter;
        const Run run = convert(converter, out.path(), { m_src.filePath(QStringLiteral("tone.flac")) });
        // Kept alive until the run is over, as its file would otherwise count as left behind by a
        // dead process and be removed.
        living.kill();
        living.waitForFinished(30000);
        QVERIFY(run.ok);
        QStringList expected = kept + QStringList { QStringLiteral("tone.wav") };
        expected.sort();
        // The expected names include ones that begin with a dot, so filesIn() lists hidden files
        // as well. That is why the other tests can use it to show that no temporary file remains.
        QCOMPARE(testhelpers::filesIn(out.path()), expected);
    }

    // With no file to fail, an empty run counts as a success, and it must still send its finish or
    // a caller would wait until the timeout.
    void emptyRunFinishesAtOnce()
    {
        cConverter converter;
        QTemporaryDir out;
        const Run run = convert(converter, out.path(), {});
        QVERIFY(run.finished);
        QVERIFY(run.ok);
        QVERIFY(run.processed.isEmpty());
    }

    // Only the part after the last dot is replaced, so "Track.01.ogg" keeps its "01". A name
    // without a dot comes back unchanged in that mode, which is the case failures() expects to be
    // refused.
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
        QCOMPARE(cConverter::findFfmpeg(own.path()), onPath.program());
        testhelpers::FakeFfmpeg ownCopy(QStringLiteral("exit 0"));
        QCOMPARE(cConverter::findFfmpeg(QFileInfo(ownCopy.program()).path()), ownCopy.program());
    }

    void headerRewrite_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<bool>("ok");
        const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 8000, 16));
        const QByteArray s = QByteArray::fromHex("0102030405060708");
        QTest::newRow("plain") << riff(fmt + chunk("data", s)) << s << true;
        QTest::newRow("metadata saying data")
            << riff(fmt + chunk("LIST", "INFOICMT\x05\0\0\0data!") + chunk("data", s)) << s << true;
        // RIFF chunks start on even offsets: "abc" is followed by a pad byte that its size of 3
        // does not count. A reader has to step over 8 + 3 + 1 = 12 bytes, or it would take the pad
        // byte for the start of the next id.
        QTest::newRow("odd chunk padded") << riff(fmt + chunk("junk", "abc") + chunk("data", s)) << s << true;
        QByteArray open = riff(fmt + chunk("data", s));
        // The samples end the file and their size field lies right before them: 52 - 8 - 4 = 40,
        // the offset of the data size in a plain header.
        qToLittleEndian(quint32(0xFFFFFFFF), open.data() + open.size() - s.size() - 4);
        // ffmpeg leaves the size open when its trailer cannot be written.
        QTest::newRow("open size") << open << QByteArray() << false;
        QByteArray cut = riff(fmt + chunk("data", s));
        // The size field still says 8 while 6 bytes remain, and such a file is refused rather than
        // shortened to what is there.
        cut.chop(2);
        QTest::newRow("cut short") << cut << QByteArray() << false;
        // No samples at all is valid and gives a bare header with size 0. The bytes of the chunk
        // behind must not be taken for samples.
        QTest::newRow("empty data, another chunk after it")
            << riff(fmt + chunk("data", QByteArray()) + chunk("LIST", "INFOabcd")) << QByteArray() << true;
        QTest::newRow("trailing chunk dropped") << riff(fmt + chunk("data", s) + chunk("LIST", "INFO")) << s << true;
        QTest::newRow("no data") << riff(fmt + chunk("LIST", "data")) << QByteArray() << false;
        QTest::newRow("stereo") << riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", s)) << QByteArray()
                                << false;
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", s)) << QByteArray()
                               << false;
        QTest::newRow("not riff") << QByteArray("data1234data") << QByteArray() << false;
    }

    void headerRewrite()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, samples);
        QFETCH(bool, ok);
        QByteArray out;
        QString why;
        // Failing rows leave the samples column empty and unused: for them only the result and a
        // non-empty reason are checked, not what the output holds.
        QCOMPARE(devicewav::rewrite(input, &out, &why), ok);
        if (ok)
            QCOMPARE(out, devicewav::header(quint32(samples.size())) + samples);
        else
            QVERIFY(!why.isEmpty());
    }
};

// Creates a QCoreApplication, which the queued reports need for their event loop, without
// requiring a display. The moc file is included below because the Q_OBJECT classes are defined in
// this source and not in a header.
QTEST_GUILESS_MAIN(tst_converter)
#include "tst_converter.moc"
