/*
 * Writes files so that the target is replaced whole or left as it was: cOutput fills a temporary
 * file in the target's folder, syncs and closes it, then renames it over the target. The calls go
 * open(), write() as often as needed, commit(); an error on the way ends in fail(), which removes
 * the temporary file. Names in use stay in g_live until the rename or removal, so that
 * removeLiveTemporaries() can clear up on an interrupt. For reading, openRegular() refuses what is
 * not a regular file.
 */
#include "safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace storage {

namespace {

QMutex g_faultMutex;
std::function<bool(Step)> g_fault;
// Tells without a lock whether g_fault is set, so that ordinary writes do not take the mutex at
// each step.
std::atomic<bool> g_faulting { false };

// Whether the test's fault injection fails `step`; the step then fails as an
// I/O error of the system would.
bool injected(Step step)
{
    if (!g_faulting.load())
        return false;
    // The hook runs with the mutex held. It must not write through cOutput or set another hook,
    // which would lock the same mutex again and hang.
    QMutexLocker lock(&g_faultMutex);
    if (!g_fault || !g_fault(step))
        return false;
    // The POSIX code reads errno right after a true result, so an injected fault takes the same
    // path as a real one.
    errno = EIO;
    return true;
}

QString notRegular()
{
    return QCoreApplication::translate("storage", "not a regular file");
}

// Guards g_live and, on Windows, g_handles.
QMutex g_liveMutex;
QSet<QString> g_live;
std::atomic<quint32> g_counter { 0 };

const QRegularExpression &temporaryPattern()
{
    // Must match the names that reserveTemporary() builds: the process id in decimal, then the
    // counter in hexadecimal.
    static const QRegularExpression pattern(QStringLiteral("^\\.stcr-([0-9]+)-[0-9a-f]+\\.part$"));
    return pattern;
}

#ifdef Q_OS_WIN
// The handles of the temporary files being written, by name, under
// g_liveMutex. Windows removes no file that is still open, so an interrupt
// closes them before it removes the files.
QHash<QString, HANDLE> g_handles;

// The pointer belongs to `path`; for a temporary string it lasts only to the end of the calling
// expression.
const wchar_t *wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

void keepHandle(const QString &path, HANDLE handle)
{
    QMutexLocker lock(&g_liveMutex);
    g_handles.insert(path, handle);
}

// Closes the handle of `path` unless an interrupt closed it already.
bool closeHandle(const QString &path)
{
    QMutexLocker lock(&g_liveMutex);
    // Taking the entry out under the lock makes one caller the owner of the handle, so it is not
    // closed twice.
    const HANDLE handle = g_handles.take(path);
    if (!handle) {
        // commit() reports GetLastError() after a false result, so a reason has to be there even
        // though no system call failed.
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return CloseHandle(handle);
}
#else
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}
#endif

} // namespace

QString outputProblem(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists() || info.isFile())
        return QString();
    return notRegular();
#else
    struct stat st;
    // A missing file is the usual case and no problem; other trouble with the path shows when
    // open() creates the temporary file.
    if (::lstat(native(path).constData(), &st) != 0)
        return QString();
    // A link passes whatever it points to, because commit() renames over the link itself and does
    // not write through it.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return QString();
    return notRegular();
#endif
}

QString inputProblem(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return !info.exists() || info.isFile() ? QString() : notRegular();
#else
    struct stat st;
    // Follows links, unlike outputProblem(), since reading goes through them. A missing file is
    // left for the open to report.
    if (::stat(native(path).constData(), &st) != 0)
        return QString();
    return S_ISREG(st.st_mode) ? QString() : notRegular();
#endif
}

bool openRegular(QFile &file, QString *error, QIODevice::OpenMode mode)
{
    QString problem = inputProblem(file.fileName());
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
#ifdef Q_OS_WIN
    if (!file.open(mode)) {
        *error = file.errorString();
        return false;
    }
    return true;
#else
    // Opened without waiting, so that a FIFO put in the file's place after
    // the check above cannot stop the reader either.
    const int fd = ::open(native(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    struct stat st;
    // Asks the descriptor rather than the path, so the answer is about the file that was really
    // opened, whatever was put at the path since the first check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = notRegular();
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close. The descriptor is read-only, so `mode` has to be a reading mode.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
#endif
}

QString reserveTemporary(const QString &dir)
{
    // The 31st name of process 4120 is ".stcr-4120-1f.part". The counter is atomic, so threads do
    // not get the same name.
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral(".stcr-%1-%2.part")
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(++g_counter, 0, 16));
    QMutexLocker lock(&g_liveMutex);
    // Listed before the file exists, so an interrupt right after its creation still finds it.
    g_live.insert(path);
    return path;
}

void releaseTemporary(const QString &path)
{
    QMutexLocker lock(&g_liveMutex);
    g_live.remove(path);
}

qint64 temporaryOwner(const QString &fileName)
{
    const QRegularExpressionMatch match = temporaryPattern().match(fileName);
    // 0 stands for a name of another form, and also comes from digits too long for 64 bits.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

bool temporaryInUse(const QString &path)
{
    // Knows only this process's files; for those of others temporaryOwner() gives the process id.
    QMutexLocker lock(&g_liveMutex);
    return g_live.contains(path);
}

void removeLiveTemporaries()
{
    QMutexLocker lock(&g_liveMutex);
#ifdef Q_OS_WIN
    // The process ends right after, so no write goes on through them.
    for (const HANDLE handle : qAsConst(g_handles))
        CloseHandle(handle);
    // An emptied table makes a later closeHandle() fail instead of closing a handle a second time.
    g_handles.clear();
#endif
    for (const QString &path : qAsConst(g_live))
        QFile::remove(path);
}

void setFaultForTesting(std::function<bool(Step)> fault)
{
    QMutexLocker lock(&g_faultMutex);
    g_fault = std::move(fault);
    // Stored under the lock, so the flag and the hook change together; an empty function turns the
    // faults off.
    g_faulting.store(bool(g_fault));
}

cOutput::cOutput(const QString &path, bool text)
    : m_path(path)
    , m_text(text)
{
}

cOutput::~cOutput()
{
    // Drops an output that was not committed. After a commit there is no handle and no temporary
    // name left, so nothing happens.
    discard();
}

bool cOutput::fail(const QString &reason)
{
    // The reason is already text here, so the system calls in discard() cannot overwrite the error
    // code it came from.
    m_error = reason;
    discard();
    return false;
}

#ifdef Q_OS_WIN

// Written through the system's own handle, without a buffer, so that every
// error shows at the write that meets it and an interrupt can close it.
bool cOutput::open()
{
    const QString problem = outputProblem(m_path);
    if (!problem.isEmpty())
        return fail(problem);
    const QString dir = QFileInfo(m_path).absolutePath();
    // A name can be taken by a leftover of an earlier process with the same id. Each attempt uses
    // the next counter value; other errors end the loop at once, as a new name would not help.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = reserveTemporary(dir);
        if (injected(Step::Open))
            return fail(qt_error_string(EIO));
        const HANDLE handle = CreateFileW(wide(QDir::toNativeSeparators(m_temporary)), GENERIC_WRITE,
            FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            keepHandle(m_temporary, handle);
            m_handle = handle;
            return true;
        }
        const DWORD reason = GetLastError();
        releaseTemporary(m_temporary);
        m_temporary.clear();
        if (reason != ERROR_FILE_EXISTS && reason != ERROR_ALREADY_EXISTS)
            return fail(qt_error_string(int(reason)));
    }
    return fail(qt_error_string(ERROR_FILE_EXISTS));
}

bool cOutput::write(const char *data, qint64 size)
{
    if (!m_handle)
        return false;
    QByteArray converted;
    if (m_text) {
        // "a\nb" grows from 3 bytes to 4. The input must hold bare "\n", since "\r\n" would become
        // "\r\r\n".
        converted = QByteArray(data, int(size)).replace("\n", "\r\n");
        data = converted.constData();
        size = converted.size();
    }
    while (size > 0) {
        if (injected(Step::Write))
            return fail(qt_error_string(EIO));
        DWORD written = 0;
        // The system may take fewer bytes than asked, so the loop goes on from there. The 1 GiB
        // limit keeps the count within a DWORD.
        if (!WriteFile(m_handle, data, DWORD(qMin<qint64>(size, 1 << 30)), &written, nullptr))
            return fail(qt_error_string(int(GetLastError())));
        // Success without progress would repeat forever, so it is treated as a full disk.
        if (written == 0)
            return fail(qt_error_string(ERROR_DISK_FULL));
        data += written;
        size -= written;
    }
    return true;
}

bool cOutput::commit()
{
    if (!m_handle)
        return false;
    if (injected(Step::Sync))
        return fail(qt_error_string(EIO));
    // Done before the rename, so that the target's name does not come to stand for data that has
    // not reached the disk.
    if (!FlushFileBuffers(m_handle))
        return fail(qt_error_string(int(GetLastError())));
    // Cleared first, so that discard() does not close the handle again when a step below fails;
    // m_temporary stays set, so the file is still removed.
    m_handle = nullptr;
    if (injected(Step::Close)) {
        closeHandle(m_temporary);
        return fail(qt_error_string(EIO));
    }
    if (!closeHandle(m_temporary))
        return fail(qt_error_string(int(GetLastError())));
    if (injected(Step::Rename))
        return fail(qt_error_string(EIO));
    if (!MoveFileExW(wide(QDir::toNativeSeparators(m_temporary)), wide(QDir::toNativeSeparators(m_path)),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(qt_error_string(int(GetLastError())));
    }
    releaseTemporary(m_temporary);
    m_temporary.clear();
    return true;
}

void cOutput::discard()
{
    if (m_handle) {
        closeHandle(m_temporary);
        m_handle = nullptr;
    }
    if (!m_temporary.isEmpty()) {
        // Comes after the close, as Windows does not remove an open file, and before the release,
        // so that an interrupt in between still knows the name.
        QFile::remove(m_temporary);
        releaseTemporary(m_temporary);
        m_temporary.clear();
    }
}

#else

bool cOutput::open()
{
    const QString problem = outputProblem(m_path);
    if (!problem.isEmpty())
        return fail(problem);
    const QString dir = QFileInfo(m_path).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = reserveTemporary(dir);
        if (injected(Step::Open))
            return fail(qt_error_string(errno));
        // O_EXCL refuses an existing file, so another process's temporary is not overwritten.
        // O_CLOEXEC keeps child processes from inheriting the descriptor.
        m_fd = ::open(native(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        // Saved at once, because the calls below may change errno.
        const int reason = errno;
        releaseTemporary(m_temporary);
        m_temporary.clear();
        if (reason != EEXIST)
            return fail(qt_error_string(reason));
    }
    if (m_fd < 0)
        return fail(qt_error_string(EEXIST));
    // A file written again keeps who may read it.
    struct stat st;
    // The mask keeps the permission bits and drops the file type. A mode that cannot be set does
    // not stop the write.
    if (::stat(native(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 07777);
    return true;
}

bool cOutput::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        if (injected(Step::Write))
            return fail(qt_error_string(errno));
        const ssize_t written = ::write(m_fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(qt_error_string(written < 0 ? errno : ENOSPC));
        data += written;
        size -= written;
    }
    return true;
}

bool cOutput::commit()
{
    if (m_fd < 0)
        return false;
    if (injected(Step::Sync) || ::fsync(m_fd) != 0)
        return fail(qt_error_string(errno));
    const int fd = m_fd;
    // Cleared before the close: the number may be reused by another thread even if close() reports
    // an error, and discard() would then close a stranger's file.
    m_fd = -1;
    if (injected(Step::Close)) {
        ::close(fd);
        // Set again, since the close just above may have changed it.
        errno = EIO;
        return fail(qt_error_string(errno));
    }
    if (::close(fd) != 0)
        return fail(qt_error_string(errno));
    // Within one folder the rename is a single step: a reader opens either the old file or the new
    // one.
    if (injected(Step::Rename) || ::rename(native(m_temporary).constData(), native(m_path).constData()) != 0)
        return fail(qt_error_string(errno));
    releaseTemporary(m_temporary);
    m_temporary.clear();
    // The rename lasts through a power cut once the folder is synced too;
    // the new file is already in place, so a folder that cannot be synced
    // is no failure.
    const int dirFd = ::open(native(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void cOutput::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(native(m_temporary).constData());
        releaseTemporary(m_temporary);
        m_temporary.clear();
    }
}

#endif

bool writeFile(const QString &path, const QByteArray &bytes, QString *error, bool text)
{
    cOutput output(path, text);
    // Stops at the first failure, so the message is about the step that failed, and the temporary
    // file is gone by then.
    if (output.open() && output.write(bytes) && output.commit())
        return true;
    *error = output.errorString();
    return false;
}

} // namespace storage
