#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

class QFile;

// Every file the program writes goes through here. A new file is written
// beside its destination under a temporary name, synced to the disk and only
// then renamed over the destination, so that a failed write, sync or rename
// (a full disk, a quota, an I/O error) is reported with the system's reason
// and leaves the old file byte for byte as it was.
namespace storage {

// The steps of a write that can fail, in the order a write reaches them.
enum class Step { Open, Write, Sync, Close, Rename };

// Why `path` cannot be an output, or an empty string when it can: it does not
// exist yet, or is a regular file or a symbolic link, which the new file
// replaces (a link is never written through). A FIFO, a device or a folder
// is refused.
QString outputProblem(const QString &path);

// A new file that replaces `path` once commit() succeeds; destroyed before
// that, it leaves the old file and removes what it wrote.
class cOutput
{
public:
    // `text`: written in the platform's text form (CR LF on Windows).
    explicit cOutput(const QString &path, bool text = false);
    ~cOutput();
    cOutput(const cOutput &) = delete;
    cOutput &operator=(const cOutput &) = delete;

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Syncs the new file and puts it in the destination's place.
    bool commit();
    // Why the last call failed.
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    void discard();

    const QString m_path;
    const bool m_text;
    QString m_temporary;
    QString m_error;
    int m_fd = -1;
    void *m_handle = nullptr;
};

// Writes `bytes` as the whole of `path`; false with the reason in `*error`.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error, bool text = false);

// Opens `file` for reading when its name is a regular file (or a link to
// one); a FIFO, a device or a folder is refused with a message, so that a
// reader never waits on one or reads without end.
bool openRegular(QFile &file, QString *error, QIODevice::OpenMode mode = QIODevice::ReadOnly);
// Why `path` cannot be read as a file, or empty when it can.
QString inputProblem(const QString &path);

// Temporary files: ".stcr-PID-N.part", a name no converted sound or script
// can have. The process's number tells a later run whether the writer lives.
QString reserveTemporary(const QString &dir);
void releaseTemporary(const QString &path);
// The process number in a temporary file's name, or 0 when `fileName` is
// not one.
qint64 temporaryOwner(const QString &fileName);
// Whether this process is still using the temporary file `path`.
bool temporaryInUse(const QString &path);
// Removes every temporary file this process is using now, for a process
// that is about to end in the middle of its writes (an interrupt): the
// destinations keep their old files and nothing half written stays beside
// them.
void removeLiveTemporaries();

// For tests: `fault` is asked before every step of every write and fails the
// step when it returns true, as the system would with an I/O error. An empty
// function ends the injection.
void setFaultForTesting(std::function<bool(Step)> fault);

} // namespace storage
