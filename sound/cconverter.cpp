#include "cconverter.h"

#include "devicewav.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

// ffmpeg's message for a source it cannot read as sound.
const char kInvalidDataMarker[] = "Invalid data found when processing input";
const int kInvalidDataCode = 666;

#ifdef Q_OS_WIN
const char kFfmpegName[] = "ffmpeg.exe";
const QChar kPathSeparator = QLatin1Char(';');
#else
const char kFfmpegName[] = "ffmpeg";
const QChar kPathSeparator = QLatin1Char(':');
#endif

std::atomic<qint64> g_baseDeadlineMs { 60 * 1000 };
// 8 kbit/s, below any speech codec in use: the longest a file of a size can play.
constexpr qint64 kLowestBytesPerSecond = 1000;

const QString kSettingsGroup = QStringLiteral("Converter");
const QString kJobsKey = QStringLiteral("Jobs");

QString latin1UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// ffmpeg reads a name that begins with "-" as an option and one that begins
// with "proto:" as a network or pipe address; the "file:" protocol makes it
// read and write only the local file of that absolute name.
QString localFileArgument(const QString &path)
{
    return QStringLiteral("file:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool processRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// A temporary file for ffmpeg's output beside the export's sounds, reserved
// while the object lives and removed with it.
class cTemporary
{
public:
    explicit cTemporary(const QString &dir)
        : m_dir(dir)
    {
    }
    ~cTemporary()
    {
        if (m_path.isEmpty())
            return;
        QFile::remove(m_path);
        storage::releaseTemporary(m_path);
    }
    cTemporary(const cTemporary &) = delete;
    cTemporary &operator=(const cTemporary &) = delete;

    bool create(QString *error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString path = storage::reserveTemporary(m_dir);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                m_path = path;
                return true;
            }
            *error = file.errorString();
            storage::releaseTemporary(path);
            if (!file.exists())
                break;
        }
        return false;
    }

    QString path() const { return m_path; }

private:
    QString m_dir;
    QString m_path;
};

} // namespace

cConverter::cConverter(QObject *parent)
    : QThread(parent)
    , m_jobCount(configuredJobs())
{
}

cConverter::~cConverter()
{
    // Stopping every ffmpeg ends the run at once, so the thread is waited
    // for rather than terminated in the middle of a file.
    cancel();
    wait();
}

void cConverter::setOutputDir(const QString &dir)
{
    QMutexLocker lock(&m_outputDirMutex);
    m_outputDir = dir;
}

void cConverter::setFileNameType(fileNameType type)
{
    QMutexLocker lock(&m_fileNameTypeMutex);
    m_fileNameType = type;
}

void cConverter::setFileSaveType(fileSaveType type)
{
    QMutexLocker lock(&m_fileSaveTypeMutex);
    m_fileSaveType = type;
}

void cConverter::setJobs(int jobs)
{
    m_jobCount = qMax(1, jobs);
}

int cConverter::jobs() const
{
    return m_jobCount;
}

int cConverter::configuredJobs()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    bool ok = false;
    const int jobs = settings.value(kJobsKey).toInt(&ok);
    if (ok && jobs >= 1)
        return jobs;
    return qMax(1, QThread::idealThreadCount());
}

void cConverter::convertFiles(const QStringList &files)
{
    if (isRunning())
        return;
    QMutexLocker lock(&m_queueMutex);
    m_queue.append(files);
    m_cancel = false;
    start(QThread::InheritPriority);
}

void cConverter::cancel()
{
    m_cancel = true;
    QMutexLocker lock(&m_jobsMutex);
    m_jobsChanged.wakeAll();
}

QString cConverter::outputFileName(const QString &source, fileNameType type)
{
    const QString name = QFileInfo(source).fileName();
    if (type == AppendExtension)
        return name + QStringLiteral(".wav");
    static const QRegularExpression extension(QStringLiteral("\\.[a-zA-Z0-9]+$"));
    return QString(name).replace(extension, QStringLiteral(".wav"));
}

QStringList cConverter::ffmpegSearchFolders(const QString &ownFolder)
{
    QStringList folders { ownFolder };
    for (const QString &folder : qEnvironmentVariable("PATH").split(kPathSeparator, Qt::SkipEmptyParts))
        folders << folder;
    return folders;
}

QString cConverter::findFfmpeg(const QString &ownFolder)
{
    const QString own = QStandardPaths::findExecutable(QString::fromLatin1(kFfmpegName), { ownFolder });
    if (!own.isEmpty())
        return own;
    return QStandardPaths::findExecutable(QString::fromLatin1(kFfmpegName));
}

qint64 cConverter::deadlineMs(qint64 bytes)
{
    return g_baseDeadlineMs.load() + qMax<qint64>(bytes, 0) * 1000 / kLowestBytesPerSecond;
}

void cConverter::setBaseDeadlineMs(qint64 ms)
{
    g_baseDeadlineMs.store(ms);
}

bool cConverter::isTemporaryName(const QString &fileName)
{
    return storage::temporaryOwner(fileName) != 0;
}

int cConverter::removeStaleTemporaries(const QString &dir)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    int removed = 0;
    const QDir folder(dir);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qint64 pid = storage::temporaryOwner(name);
        if (pid == 0)
            continue;
        const QString path = folder.absoluteFilePath(name);
        const bool live = pid == ownPid ? storage::temporaryInUse(path) : processRunning(pid);
        if (!live && QFile::remove(path)) {
            qDebug() << "Removed a stale temporary file:" << path;
            ++removed;
        }
    }
    return removed;
}

void cConverter::run()
{
    QStringList files;
    {
        QMutexLocker lock(&m_queueMutex);
        files = m_queue;
        m_queue.clear();
    }
    files.removeAll(QString());

    cRunSettings settings;
    {
        QMutexLocker lock(&m_outputDirMutex);
        settings.outputDir = m_outputDir;
    }
    {
        QMutexLocker lock(&m_fileSaveTypeMutex);
        settings.saveType = m_fileSaveType;
    }
    {
        QMutexLocker lock(&m_fileNameTypeMutex);
        settings.nameType = m_fileNameType;
    }
    settings.program = findFfmpeg(QCoreApplication::applicationDirPath());
    m_ffmpegUnusable = false;
    removeStaleTemporaries(settings.outputDir);

    {
        QMutexLocker lock(&m_jobsMutex);
        m_jobs.clear();
        m_firstPending = 0;
        m_finished = 0;
        // Outputs are compared without letter case: a memory card does not
        // tell case apart, and two jobs must never write one file at once.
        QHash<QString, int> lastByOutput;
        const QDir dir(settings.outputDir);
        const bool knownName = settings.nameType == ReplaceExtension || settings.nameType == AppendExtension;
        for (const QString &file : files) {
            cJob job;
            job.source = file;
            job.output = dir.absoluteFilePath(
                outputFileName(file, knownName ? fileNameType(settings.nameType) : ReplaceExtension));
            const QString key = job.output.toCaseFolded();
            job.after = lastByOutput.value(key, -1);
            lastByOutput.insert(key, m_jobs.size());
            m_jobs << job;
        }
    }

    const int workers = qMin(jobs(), files.size());
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 1; i < workers; ++i) {
        threads.emplace_back(QThread::create([this, &settings]() { work(settings); }));
        threads.back()->start();
    }
    if (workers > 0)
        work(settings);
    for (const auto &thread : threads)
        thread->wait();

    bool success = true;
    QStringList notConverted;
    for (cJob &job : m_jobs) {
        if (job.state == State::Pending)
            emit fileProcessed(job.source, false);
        success = success && job.outcome == Outcome::Converted;
        if (job.outcome == Outcome::Cancelled)
            notConverted << job.source;
    }
    if (!notConverted.isEmpty()) {
        qDebug() << "Conversion cancelled; not converted:" << notConverted;
        emit convertCancelled(notConverted);
    }
    emit convertFinished(success);
}

// One worker: takes the next free job until there is none.
void cConverter::work(const cRunSettings &settings)
{
    for (;;) {
        int number = 0;
        const int index = takeJob(&number);
        if (index < 0)
            return;
        const QString source = m_jobs.at(index).source;
        const QString output = m_jobs.at(index).output;
        emit fileStarted(source, number, m_jobs.size());
        const Outcome outcome = convertOne(settings, source, output);
        // Reported before it counts as finished, so that a number handed
        // out later never runs ahead of the reports.
        emit fileProcessed(source, outcome == Outcome::Converted);
        finishJob(index, outcome);
    }
}

int cConverter::takeJob(int *number)
{
    QMutexLocker lock(&m_jobsMutex);
    for (;;) {
        if (m_cancel)
            return -1;
        while (m_firstPending < m_jobs.size() && m_jobs.at(m_firstPending).state != State::Pending)
            ++m_firstPending;
        if (m_firstPending == m_jobs.size())
            return -1;
        for (int i = m_firstPending; i < m_jobs.size(); ++i) {
            cJob &job = m_jobs[i];
            if (job.state == State::Pending && (job.after < 0 || m_jobs.at(job.after).state == State::Done)) {
                job.state = State::Running;
                *number = m_finished + 1;
                return i;
            }
        }
        // Every pending job waits for a running one with the same output.
        m_jobsChanged.wait(&m_jobsMutex);
    }
}

void cConverter::finishJob(int index, Outcome outcome)
{
    QMutexLocker lock(&m_jobsMutex);
    m_jobs[index].state = State::Done;
    m_jobs[index].outcome = outcome;
    ++m_finished;
    m_jobsChanged.wakeAll();
}

void cConverter::ffmpegMissing(const QString &program, const QString &reason)
{
    if (!m_ffmpegUnusable.exchange(true)) {
        qDebug() << "ffmpeg is not usable:" << program << reason;
        emit ffmpegUnavailable(program, reason);
    }
}

cConverter::Outcome cConverter::convertOne(const cRunSettings &settings, const QString &path, const QString &outPath)
{
    qDebug() << "Processing file:" << path;
    if (settings.saveType != Overwrite && settings.saveType != KeepExisting) {
        qDebug() << "Bad fileSaveType";
        return Outcome::Failed;
    }
    if (settings.nameType != ReplaceExtension && settings.nameType != AppendExtension) {
        qDebug() << "Bad fileNameType";
        return Outcome::Failed;
    }
    qDebug() << "Out filename:" << outPath;
    // A source without an extension keeps its name, which is no sound's.
    if (QFileInfo(outPath).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0) {
        qCritical() << "Not a WAV file name:" << outPath;
        return Outcome::Failed;
    }

    // ffmpeg writes beside the output under a name of its own, so that a
    // failed or cancelled conversion never leaves a file that could pass for
    // converted, nor spoils the output of an earlier export.
    cTemporary temporary(settings.outputDir);
    QString error;
    if (!temporary.create(&error)) {
        qCritical() << "Error writing output file:" << outPath << error;
        return Outcome::Failed;
    }

    QString readFrom = outPath;
    if (settings.saveType == Overwrite || !QFileInfo::exists(outPath)) {
        if (settings.program.isEmpty() || m_ffmpegUnusable) {
            ffmpegMissing(QString(), QString());
            return Outcome::Failed;
        }
        // A source that is no regular file (a FIFO, /dev/zero) never ends,
        // and a playlist must not make ffmpeg read anything but local files.
        const QString problem = storage::inputProblem(path);
        if (!problem.isEmpty()) {
            qCritical() << "Not converted:" << path << problem;
            return Outcome::Failed;
        }
        const QStringList args = { QStringLiteral("-nostdin"), QStringLiteral("-y"),
            QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"), localFileArgument(path), QStringLiteral("-ar"), QString::number(devicewav::kSampleRate),
            QStringLiteral("-ac"), QString::number(devicewav::kChannels), QStringLiteral("-f"), QStringLiteral("wav"),
            localFileArgument(temporary.path()) };
        QString startError;
        const Outcome ran = runFfmpeg(settings.program, args, deadlineMs(QFileInfo(path).size()), &startError);
        if (!startError.isEmpty())
            ffmpegMissing(settings.program, startError);
        if (ran != Outcome::Converted)
            return ran;
        readFrom = temporary.path();
    }

    QFile input(readFrom);
    if (!storage::openRegular(input, &error)) {
        qCritical() << "Error reading output file:" << outPath << error;
        return Outcome::Failed;
    }
    const QByteArray old = input.readAll();
    input.close();
    QByteArray rewritten;
    if (!devicewav::rewrite(old, &rewritten, &error)) {
        qCritical() << "Error reading output file:" << outPath << error;
        return Outcome::Failed;
    }
    if (!storage::writeFile(outPath, rewritten, &error)) {
        qCritical() << "Error writing output file:" << outPath << error;
        return Outcome::Failed;
    }
    qDebug() << "File done!";
    return Outcome::Converted;
}

cConverter::Outcome cConverter::runFfmpeg(
    const QString &program, const QStringList &args, qint64 deadlineMs, QString *startError)
{
    qDebug() << "Running ffmpeg with args:" << args;

    QProcess process;
    process.start(program, args, QIODevice::ReadWrite);
    const bool started = process.waitForStarted(-1);
    qDebug() << "Process started:" << started;
    if (!started) {
        *startError = process.errorString();
        return Outcome::Failed;
    }

    // Waits in short steps so that a cancel reaches a hung ffmpeg.
    const QDeadlineTimer deadline(deadlineMs);
    bool late = false;
    while (!process.waitForFinished(100) && process.state() != QProcess::NotRunning) {
        late = deadline.hasExpired();
        if (m_cancel || late) {
            process.kill();
            process.waitForFinished(-1);
            break;
        }
    }

    const QString out = latin1UpToNul(process.readAllStandardOutput());
    const QString err = latin1UpToNul(process.readAllStandardError());
    qDebug() << "STD Output:\n" << out;
    qDebug() << "ERR Output:\n" << err;

    // A cancel that comes while ffmpeg ends may have cut its output short
    // (an interrupt from the terminal reaches ffmpeg too), so the file
    // counts as not converted whatever ffmpeg said.
    if (m_cancel) {
        qDebug() << "Exit code: cancelled";
        return Outcome::Cancelled;
    }
    if (late) {
        qCritical() << "ffmpeg took longer than" << deadlineMs / 1000.0 << "s and was stopped";
        return Outcome::Failed;
    }
    int code;
    if ((out + err).contains(QLatin1String(kInvalidDataMarker)))
        code = kInvalidDataCode;
    else if (process.exitStatus() != QProcess::NormalExit)
        code = -1;
    else
        code = process.exitCode();
    qDebug() << "Exit code:" << code;
    return code == 0 ? Outcome::Converted : Outcome::Failed;
}
