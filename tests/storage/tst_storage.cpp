/*
 * Tests that writing a file either replaces the destination completely or leaves it as it was.
 * Four ways of writing (project save, route script, spoken draft, converted sound) are wrapped in
 * one function type, so that a single test can run them all through the same injected failures.
 * The fault hook in storage is global state: a test installs it around a write and must remove it
 * afterwards. The other tests cover destinations that are not regular files, symbolic links,
 * temporaries of unfinished writes and permissions.
 */
#include "cconverter.h"
#include "cprojectmanager.h"
#include "cspeaker.h"
#include "exportplan.h"
#include "projecttesthelpers.h"
#include "safefile.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace projecttest;
using testhelpers::readFile;
using testhelpers::writeFile;

namespace {

// One way the program writes a file: writes `path` and says whether it did,
// with the reason in `*error` when not.
using cWritePath = std::function<bool(const QString &path, QString *error)>;

bool saveProject(const QString &path, QString *error)
{
    cProjectManager pm;
    for (int i = 0; i < 30; ++i)
        pm.document()->records().routes << sampleRoute();
    return pm.saveProject(path, error);
}

bool writeScript(const QString &path, QString *error)
{
    return exportplan::writeScript(path, QByteArray(40000, 's'), error);
}

bool speak(const QString &path, QString *error)
{
    cSpeaker speaker;
    // Both spies must exist before speak() starts, since a spy records only signals emitted after
    // it was made. The wait below runs the event loop that lets the result arrive.
    QSignalSpy spoken(&speaker, &cSpeaker::fileSpoken);
    QSignalSpy finished(&speaker, &cSpeaker::speakFinished);
    speaker.speak({ { QStringLiteral("Центр"), path } }, speech::defaultVoice());
    // A timeout returns without touching the error text. The failure test clears that text first
    // and requires it to be filled, so a hang cannot pass for a properly reported failure.
    if (!finished.wait(60000) || spoken.size() != 1)
        return false;
    *error = spoken.at(0).at(2).toString();
    return spoken.at(0).at(1).toBool();
}

// The converted sound's header rewrite: the source's samples reach `path`
// in the device's form.
bool convert(const QString &source, const QString &path, QString *error)
{
    cConverter converter;
    // The converter is given a folder, not a file name; the output name follows from the source.
    // That is why the table row has to be called "tone.wav" to match tone.flac. Overwrite mode is
    // needed because the old file already stands at that path.
    converter.setOutputDir(QFileInfo(path).path());
    converter.setFileSaveType(cConverter::Overwrite);
    QSignalSpy processed(&converter, &cConverter::fileProcessed);
    QSignalSpy finished(&converter, &cConverter::convertFinished);
    converter.convertFiles({ source });
    if (!finished.wait(60000) || processed.size() != 1)
        return false;
    *error = QStringLiteral("not converted");
    // Success is read from the signal alone. The error text above is set in either case, so
    // callers must go by the returned value.
    return processed.at(0).at(1).toBool();
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the function through Qt's metatype system. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(cWritePath)

class tst_storage : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the source tone outlasts the single tests and stays out
    // of the folders whose contents they list.
    QTemporaryDir m_dir;
    QString m_tone;

    // Not a slot, so Qt Test does not run it as a test of its own. It reads m_tone, which
    // initTestCase() has set before any table is built.
    void writePaths()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<cWritePath>("write");
        QTest::newRow("project save") << "p.stcr" << cWritePath(saveProject);
        QTest::newRow("route script") << "r.lua" << cWritePath(writeScript);
        QTest::newRow("spoken draft") << "spoken.wav" << cWritePath(speak);
        const QString tone = m_tone;
        QTest::newRow("converted sound")
            << "tone.wav" << cWritePath([tone](const QString &path, QString *error) { return convert(tone, path, error); });
    }

private slots:
    void initTestCase()
    {
        m_tone = m_dir.filePath(QStringLiteral("tone.flac"));
        QVERIFY(testhelpers::makeTone(m_tone, 0.2));
    }

    // Qt Test calls this after each row, also after a failed one. A failing QVERIFY leaves the
    // test function at once, which would otherwise keep a hook installed that refers to local
    // variables that no longer exist.
    void cleanup() { storage::setFaultForTesting({}); }

    void everyFailedStepKeepsTheOldFile_data() { writePaths(); }

    // Every step that a write reaches, failed in turn: each time the failure
    // is reported, the old file is byte for byte what it was and nothing of
    // the new one is left.
    void everyFailedStepKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(cWritePath, write);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray old("old contents\n");
        QVERIFY(writeFile(path, old));

        // A first run with a hook that lets everything pass only counts the steps. The loop below
        // then uses that count as its range, so a write path that gains a step is covered without
        // changing the test.
        int reached = 0;
        storage::setFaultForTesting([&reached](storage::Step) {
            ++reached;
            return false;
        });
        QString error;
        QVERIFY2(write(path, &error), qPrintable(error));
        storage::setFaultForTesting({});
        QVERIFY(readFile(path) != old);
        // Open, a write at least, sync, close, rename.
        QVERIFY2(reached >= 5, qPrintable(QString::number(reached)));

        for (int failing = 1; failing <= reached; ++failing) {
            QVERIFY(writeFile(path, old));
            int step = 0;
            // Exactly one step fails in each round: with failing at 3, the hook returns false
            // twice, true once and false from then on. Should a round take fewer steps than the
            // counting run, nothing would fail, the write would succeed and the check on ok would
            // report the step.
            storage::setFaultForTesting([&step, failing](storage::Step) { return ++step == failing; });
            error.clear();
            const bool ok = write(path, &error);
            storage::setFaultForTesting({});
            QVERIFY2(!ok, qPrintable(QStringLiteral("step %1 of %2").arg(failing).arg(reached)));
            QVERIFY(!error.isEmpty());
            QCOMPARE(readFile(path), old);
            // The folder may hold nothing but the destination, so a temporary file left behind by
            // the failed step is caught here.
            QCOMPARE(testhelpers::filesIn(dir.path()), QStringList { name });
        }
        // And once nothing fails, the new file is written whole.
        QVERIFY(write(path, &error));
        QVERIFY(readFile(path) != old);
    }

    void outputsThatAreNoFileAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }

    void outputsThatAreNoFileAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("out"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        } else {
#ifdef Q_OS_WIN
            QSKIP("Windows has no FIFOs in folders and no /dev/full");
#else
            if (kind == QLatin1String("fifo"))
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else
                path = QStringLiteral("/dev/full");
#endif
        }
        QString error;
        // The refusal has to come before an ordinary open or write. Opening a FIFO for writing
        // normally blocks until a reader appears, and /dev/full would give a disk-full error
        // instead of the text expected below.
        QVERIFY(!storage::writeFile(path, "new", &error));
        QCOMPARE(error, QStringLiteral("not a regular file"));
        QVERIFY(!QFileInfo(path).isFile());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(testhelpers::filesIn(dir.path()).size() <= 1);
    }

    // A link in the output's place is replaced by the new file; what it
    // points to, inside or outside the folder, stays as it was or absent.
    void linksAreReplacedNotWrittenThrough_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("dangling") << true;
    }

    void linksAreReplacedNotWrittenThrough()
    {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
#endif
        QFETCH(bool, dangling);
        QTemporaryDir outside;
        QTemporaryDir dir;
        const QString target = outside.filePath(QStringLiteral("target"));
        if (!dangling)
            QVERIFY(writeFile(target, "outside"));
        const QString path = dir.filePath(QStringLiteral("r.lua"));
        QVERIFY(QFile::link(target, path));
        QString error;
        QVERIFY2(exportplan::writeScript(path, "route = {}\n", &error), qPrintable(error));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readFile(path), QByteArray("route = {}\n"));
        // With a dangling link, writing through it would have created the target, so its absence
        // is the proof. Otherwise the target's unchanged contents are.
        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readFile(target), QByteArray("outside"));
    }

    // What an interrupted process does before it ends: the writes under way
    // leave nothing beside their destinations, which keep their old files.
    void liveTemporariesRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(writeFile(path, "old"));
        storage::cOutput output(path);
        QVERIFY(output.open());
        QVERIFY(output.write("half of the new"));
        // The old file and the unfinished temporary stand side by side, which shows that the new
        // data has not touched the destination yet.
        QCOMPARE(testhelpers::filesIn(dir.path()).size(), 2);
        storage::removeLiveTemporaries();
        QCOMPARE(testhelpers::filesIn(dir.path()), QStringList { QStringLiteral("p.stcr") });
        QCOMPARE(readFile(path), QByteArray("old"));
    }

    void keepsWhoMayReadTheFile()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX permission bits: Windows keeps who may read a file in its access lists");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(writeFile(path, "old"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QString error;
        QVERIFY(storage::writeFile(path, "new", &error));
        // The replacement is a new file, which under a common umask would be readable by group and
        // others, so the old bits have to be carried over. The mask leaves out the separate user
        // bits that Qt also reports for whoever runs the test.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(path) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
            QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_GUILESS_MAIN(tst_storage)
#include "tst_storage.moc"
