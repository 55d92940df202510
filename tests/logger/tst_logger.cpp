/*
 * Checks the logger by writing through Qt's message functions and reading the log file back. Each
 * line is found by a marker word of its test, so that other messages in the same file do not
 * disturb a comparison. Reads are repeated with the QTRY macros, which run the event loop between
 * tries, because a line need not be in the file when the message call returns. The program is also
 * its own helper: with STCR_FATAL_LOG_DIR set, main() logs into that folder and aborts instead of
 * running the tests, and the fatal test looks at what this child process left.
 */
#include "clogger.h"
#include "testhelpers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

QStringList readLines(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as no lines, so a repeated comparison simply tries again.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    // The line feed at the end of the file leaves one empty piece: "a\nb\n" splits into "a", "b"
    // and "". Only that piece goes; blank lines further up stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines of the log that carry `marker`, with the time stamp checked and cut off.
QStringList markedLines(const QString &path, const QString &marker)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (.*)$"));
    QStringList result;
    for (const QString &line : readLines(path)) {
        if (!line.contains(marker))
            continue;
        const auto match = stamp.match(line);
        // "12:34:56 DEBUG  x" becomes "DEBUG  x". A line without a stamp is kept under a prefix
        // that no expected line has, so the comparison fails and shows it.
        result << (match.hasMatch() ? match.captured(1) : QStringLiteral("NO TIME: ") + line);
    }
    return result;
}

} // namespace

class tst_logger : public QObject
{
    Q_OBJECT

private slots:
    void lineFormatPerLevel()
    {
        // Declared before the logger and therefore destroyed after it: the folder is removed once
        // the logger is gone.
        QTemporaryDir dir;
        logger::cLogger log(nullptr, dir.path(), false);
        QVERIFY(log.isOpen());

        qDebug("fmt debug");
        qWarning("fmt warning");
        qCritical("fmt critical");
        qInfo("fmt info");
        // The stream form puts a space between its items and quotes a QString, unlike the printf
        // form above.
        qDebug() << "fmt quoted" << QStringLiteral("text") << 5;
        // The second half carries neither the marker nor a stamp, so markedLines() sees "fmt two"
        // alone and the rest is looked up as a whole line.
        qDebug("fmt two\nlines");

        const QStringList expected = { QStringLiteral("DEBUG  fmt debug"), QStringLiteral("WARNING  fmt warning"),
            QStringLiteral("ERROR  fmt critical"), QStringLiteral("INFO  fmt info"),
            QStringLiteral("DEBUG  fmt quoted \"text\" 5"), QStringLiteral("DEBUG  fmt two") };
        QTRY_COMPARE(markedLines(log.fileName(), QStringLiteral("fmt ")), expected);
        // A message with a line feed spans two lines of the file.
        QTRY_VERIFY(readLines(log.fileName()).contains(QStringLiteral("lines")));
    }

    void fileNameFromApplicationAndStart()
    {
        QTemporaryDir dir;
        const QString previous = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("My Route App"));
        logger::cLogger log(nullptr, dir.path(), false);
        // The old name is back before fileName() is asked, so a match shows that the name was
        // taken while the logger was constructed.
        QCoreApplication::setApplicationName(previous);

        const QString name = QFileInfo(log.fileName()).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^my_route_app__\\d{4}-\\d\\d-\\d\\d__\\d\\d_\\d\\d_\\d\\d\\.log$"))
                     .match(name)
                     .hasMatch(),
            qPrintable(name));
    }

    void datedDefaultDirectory()
    {
        const QString dated = logger::cLogger::logDirectory(true);
        const QString plain = logger::cLogger::logDirectory(false);
        QVERIFY(plain.endsWith(QStringLiteral("/logs/")));
        QCOMPARE(dated, plain + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('/'));
    }

    void twoRunsInOneSecondKeepBothFiles()
    {
        QTemporaryDir dir;
        auto *first = new logger::cLogger(nullptr, dir.path(), false);
        auto *second = new logger::cLogger(nullptr, dir.path(), false);
        QVERIFY(first->isOpen());
        QVERIFY(second->isOpen());
        // The time in a file name ends at the second, so two loggers made this close together
        // would otherwise ask for the same name.
        QVERIFY(first->fileName() != second->fileName());

        qDebug("both runs");
        QTRY_COMPARE(markedLines(first->fileName(), QStringLiteral("both runs")).size(), 1);
        QTRY_COMPARE(markedLines(second->fileName(), QStringLiteral("both runs")).size(), 1);
        const QString firstName = first->fileName();
        // The loggers go in the reverse order of their creation; the first one's file must still
        // hold its line afterwards.
        delete second;
        delete first;
        QCOMPARE(markedLines(firstName, QStringLiteral("both runs")).size(), 1);
    }

    void otherThreadKeepsOrder()
    {
        QTemporaryDir dir;
        logger::cLogger log(nullptr, dir.path(), false);
        const int count = 500;
        QScopedPointer<QThread> thread(QThread::create([count]() {
            for (int i = 0; i < count; ++i)
                qDebug("thread %d", i);
        }));
        thread->start();
        // The thread has finished before the lines are counted, but they may reach the file later,
        // hence the generous wait in the comparison.
        QVERIFY(thread->wait(60000));

        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected << QStringLiteral("DEBUG  thread %1").arg(i);
        QTRY_COMPARE_WITH_TIMEOUT(markedLines(log.fileName(), QStringLiteral("thread ")), expected, 30000);
    }

    void unwritableFolderRunsWithoutLog()
    {
#ifdef Q_OS_WIN
        QSKIP("the data folder is moved through XDG_DATA_HOME; Windows' roaming folder is the system's own");
#endif
        QTemporaryDir dir;
        const QByteArray content("the user's own file, where the data folder should be\n");
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(testhelpers::writeFile(blocker, content));
        // QDir() is the working directory. Its logs are listed before and after, so a log that
        // ended up there instead would show.
        const QStringList logsHereBefore = QDir().entryList({ QStringLiteral("*.log") }, QDir::Files);

        // The data folder lies below a plain file, so no log folder can be made.
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
        QString tried;
        {
            logger::cLogger log(nullptr, QString(), true);
            QVERIFY(!log.isOpen());
            tried = log.fileName();
            qDebug("dropped line");
            qWarning("dropped warning");
            // Gives anything queued its chance to be written while the logger still exists and the
            // data folder is still blocked.
            QCoreApplication::processEvents();
        }
        qputenv("XDG_DATA_HOME", previous);

        // Nothing was written anywhere, and the file in the way is untouched.
        QVERIFY(tried.startsWith(blocker + QLatin1Char('/')));
        QVERIFY(!QFileInfo::exists(tried));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("not-a-folder") });
        QCOMPARE(testhelpers::readFile(blocker), content);
        QCOMPARE(QDir().entryList({ QStringLiteral("*.log") }, QDir::Files), logsHereBefore);
    }

    // Each line carries the time at which it was written, also after the
    // clock has moved on to the next second.
    void timeFollowsTheClock()
    {
        QTemporaryDir dir;
        logger::cLogger log(nullptr, dir.path(), false);
        const auto stampOf = [&](const QString &marker) {
            // Anything but exactly one line with the marker gives an invalid time, which keeps the
            // QTRY checks waiting.
            const QStringList lines = readLines(log.fileName()).filter(marker);
            return lines.size() == 1 ? QTime::fromString(lines.first().left(8), Qt::TextDate) : QTime();
        };
        // A stamp between the two readings of the clock (any, across midnight).
        const auto near = [](const QTime &stamp, const QTime &before, const QTime &after) {
            // secsTo() is negative towards an earlier time: with readings of 10:00:04 and
            // 10:00:06, a stamp of 10:00:05 gives -1 and 1 and passes.
            return stamp.isValid() && (after < before || (stamp.secsTo(before) <= 0 && stamp.secsTo(after) >= 0));
        };

        // Stamps have whole seconds, so the lower bound starts a second early: a line written at
        // 10:00:05.900 is stamped 10:00:05.
        QTime before = QTime::currentTime().addMSecs(-1000);
        qDebug("clock first");
        QTRY_VERIFY(stampOf(QStringLiteral("clock first")).isValid());
        const QTime first = stampOf(QStringLiteral("clock first"));
        QVERIFY2(near(first, before, QTime::currentTime()), qPrintable(first.toString()));

        // The next second, then a line of it.
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().second() != first.second(), 10000);
        before = QTime::currentTime().addMSecs(-1000);
        qDebug("clock second");
        QTRY_VERIFY(stampOf(QStringLiteral("clock second")).isValid());
        const QTime second = stampOf(QStringLiteral("clock second"));
        QVERIFY2(second != first, qPrintable(second.toString()));
        QVERIFY2(near(second, before, QTime::currentTime()), qPrintable(second.toString()));
    }

    void fatalEndsProcessBeforeItsLine()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STCR_FATAL_LOG_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        // How a fatal message ends a process depends on the platform, so a crash and a failing
        // exit code both count.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);

        const QStringList logs = QDir(dir.path()).entryList({ QStringLiteral("*.log") }, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QString path = dir.filePath(logs.first());
        QCOMPARE(
            markedLines(path, QStringLiteral("before fatal")), QStringList { QStringLiteral("DEBUG  before fatal") });
        QVERIFY(markedLines(path, QStringLiteral("the fatal one")).isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stcr test"));

    // Child mode of fatalEndsProcessBeforeItsLine.
    const QString fatalDir = qEnvironmentVariable("STCR_FATAL_LOG_DIR");
    // This must come before the tests are run: a child that ran them would reach the fatal test
    // and start a child of its own.
    if (!fatalDir.isEmpty()) {
        logger::cLogger log(nullptr, fatalDir, false);
        qDebug("before fatal");
        // qFatal() aborts without running destructors, so the line before it gets its turn in the
        // event loop here.
        QCoreApplication::processEvents();
        qFatal("the fatal one");
    }

    tst_logger test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logger.moc"
