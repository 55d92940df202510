#include "testhelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QTimer>

#include <string>
#include <thread>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace testhelpers {

namespace {
QList<QPointer<QTimer>> &waits()
{
    // Timers delete themselves after their dialog, or a test deletes them, which turns their
    // QPointer null. Dropping the nulls at every access means callers can dereference each entry
    // they get.
    static QList<QPointer<QTimer>> list;
    list.removeAll(nullptr);
    return list;
}
} // namespace

int cancelModalWaits()
{
    int pending = 0;
    for (const QPointer<QTimer> &t : waits()) {
        // A timer that has taken its dialog is stopped but may still await its deferred deletion,
        // so only active ones count as pending.
        pending += t->isActive() ? 1 : 0;
        delete t.data();
    }
    waits().clear();
    return pending;
}

QTimer *onNextModal(std::function<bool(QWidget *)> handler)
{
    // Checks from the event loop until the dialog's own loop is running; the
    // timer belongs to the application so it outlives the caller's scope.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    // With the timer as context, deleting it also drops this connection and the handler stored in
    // it. A handler that returns false leaves the timer running, so the same dialog is offered
    // again 10 ms later.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !handler(modal))
            return;
        // deleteLater() acts only when control is back in the event loop. Stopping first prevents
        // another timeout until then and marks the wait as done for cancelModalWaits().
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    waits() << timer;
    return timer;
}

QTimer *answerNextMessageBox(QMessageBox::StandardButton button, QString *text, QString *title)
{
    // The captures are copies because the handler runs after this function has returned. What
    // `text` and `title` point to must therefore live until the box is answered or the wait
    // cancelled.
    return onNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        // A box without the wanted button is rejected, so that its exec() still returns and the
        // test fails on its own checks instead of hanging.
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
        return true;
    });
}

QTimer *answerUnsavedChanges(QMessageBox::StandardButton button, std::function<void()> then)
{
    return onNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box || !box->button(QMessageBox::Save) || !box->button(QMessageBox::Discard))
            return false;
        // This runs before the click: once the click ends the question, the code under test may go
        // straight on to its next dialog, and the wait for that one must already exist.
        if (then)
            then();
        box->button(button)->click();
        return true;
    });
}

QTimer *answerNextFileDialog(const QString &path, QString *caption, std::function<void()> accepted,
    std::function<void(QFileDialog *)> before)
{
    return onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        if (caption)
            *caption = dialog->windowTitle();
        if (before)
            before(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return true;
        }
        // The test has decided to replace an existing file already.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        // selectFile() leaves the name field alone while it has the focus,
        // which it has from the second dialog of a run on.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        // The file dialogs' helpers destroy the dialog once they have its
        // answer, before the caller goes on with it.
        if (accepted)
            QObject::connect(dialog, &QObject::destroyed, [accepted]() { QTimer::singleShot(0, accepted); });
        // accept() is protected in QFileDialog, but as a slot it can be called by name.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
}

bool makeTone(const QString &path, double seconds, const QStringList &extra, int rate, int channels)
{
    QProcess ffmpeg;
    QStringList args = { QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate), QStringLiteral("-ac"),
        QString::number(channels) };
    // ffmpeg applies options to the file that follows them, so `extra` must precede the output.
    // The "file:" prefix keeps a path with a colon in it from being read as a protocol.
    args << extra << QStringLiteral("file:") + path;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

FakeFfmpeg::FakeFfmpeg(const QString &body)
    : m_oldPath(qgetenv("PATH"))
{
    QFile script(program());
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
#ifdef Q_OS_WIN
    qputenv("PATH", QDir::toNativeSeparators(m_dir.path()).toLocal8Bit() + ';' + m_oldPath);
#else
    // The previous PATH is left out here, and the system folders stay for the tools a script body
    // calls, such as sleep and dirname.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":/usr/bin:/bin");
#endif
}

FakeFfmpeg::~FakeFfmpeg()
{
    qputenv("PATH", m_oldPath);
}

QString FakeFfmpeg::path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString FakeFfmpeg::program() const
{
#ifdef Q_OS_WIN
    return path(QStringLiteral("ffmpeg.exe"));
#else
    return path(QStringLiteral("ffmpeg"));
#endif
}

QString FakeFfmpeg::hangingBody()
{
    // The loop leaves the last argument in `last`, which must be the output file;
    // "file:/tmp/a.wav" is stripped to "/tmp/a.wav". As exec keeps the process number, the one
    // noted belongs to the sleep that follows.
    return QStringLiteral("for a; do last=\"$a\"; done\n"
                          "printf 'RIFF' > \"${last#file:}\"\n"
                          "echo $$ >> \"$(dirname \"$0\")/pids\"\n"
                          "exec sleep 600");
}

QList<int> FakeFfmpeg::pids() const
{
    QList<int> pids;
    // The text "12\n34\n" splits into "12", "34" and an empty piece, which is skipped. If no run
    // has noted anything, the file is missing and the list comes out empty.
    for (const QByteArray &line : readFile(path(QStringLiteral("pids"))).split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toInt();
    }
    return pids;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush brings out errors of writes still held in QFile's buffer, which write() alone
    // would report as done.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool writeSilentWav(const QString &path)
{
    // 8 kHz, mono, 16 bits: a tenth of a second of silence.
    const quint32 rate = 8000;
    // 800 samples of 2 bytes each make 1600 bytes.
    const quint32 dataBytes = rate / 10 * 2;
    QByteArray wav;
    // WAV numbers are little-endian: 1636, which is 0x664, becomes the bytes 64 06 00 00 in
    // hexadecimal.
    const auto u32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 1636 for a file of 1644.
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(dataBytes);
    wav.append(QByteArray(int(dataBytes), '\0'));
    return writeFile(path, wav);
}

QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // QDir sorts without regard to case by default; this gives a plain order by character code,
    // with "B" before "a".
    names.sort();
    return names;
}

bool showsTextWhole(QLineEdit *edit)
{
    for (QWidget *w = edit->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(edit);
            break;
        }
    }
    // With the cursor at the end, a field too narrow for its text scrolls
    // the first characters out of sight as it paints.
    edit->setCursorPosition(edit->text().size());
    return showsTextStart(edit);
}

bool showsTextStart(QLineEdit *edit)
{
    // The field scrolls its text as it paints.
    edit->repaint();
    // Probes just inside the left edge at mid-height. A field scrolled to the right has a later
    // character there and gives a position above 0.
    return edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 3, edit->height() / 2)) == 0;
}

bool titleFits(const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and three buttons, a title bar's height wide each, and a margin.
    const int bar = 5 * metrics.height();
    // With a font height of 16 the bar takes 80, so a title 200 wide needs a window of at least
    // 280.
    return window->width() >= metrics.horizontalAdvance(window->windowTitle()) + bar;
}

QString fixture(const QString &name)
{
    return QStringLiteral(STCR_FIXTURES "/") + name;
}

bool withFileSizeLimit(qint64 bytes, const std::function<void()> &work)
{
#ifdef Q_OS_UNIX
    rlimit previous {};
    if (getrlimit(RLIMIT_FSIZE, &previous) != 0)
        return false;
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, since a process without privileges
    // could not raise it again.
    limited.rlim_cur = rlim_t(bytes);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG. It is
    // therefore set before the limit and restored after it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limitSet = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (limitSet) {
        work();
        setrlimit(RLIMIT_FSIZE, &previous);
    }
    std::signal(SIGXFSZ, previousHandler);
    return limitSet;
#else
    Q_UNUSED(bytes)
    Q_UNUSED(work)
    return false;
#endif
}

bool withoutFileOverride(const std::function<void()> &work)
{
#ifdef Q_OS_LINUX
    bool dropped = false;
    std::thread thread([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // Reads the thread's present sets, so that clearing two bits leaves its other capabilities
        // as they were.
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH }) {
            // Capabilities are spread over 32-bit words: number 1 is mask 2 in word 0.
            const quint32 bit = 1u << (capability % 32);
            data[capability / 32].effective &= ~bit;
            // access() checks with the permitted set as well.
            data[capability / 32].permitted &= ~bit;
            data[capability / 32].inheritable &= ~bit;
        }
        dropped = syscall(SYS_capset, &header, data) == 0;
        if (dropped)
            work();
    });
    // Joining makes `dropped` ready to read. The thread ends here with its reduced rights, so
    // nothing has to be restored.
    thread.join();
    return dropped;
#else
    Q_UNUSED(work)
    return false;
#endif
}

FullDisk::FullDisk()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=64k,mode=0700"), QStringLiteral("tmpfs"), m_dir.path() })
            == 0;
    }
#endif
}

FullDisk::~FullDisk()
{
    // This runs before the member m_dir is destroyed, so the folder is no longer a mount point
    // when it is removed.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), { m_dir.path() });
}

QString FullDisk::reason() const
{
#ifdef Q_OS_UNIX
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
#else
    return QString();
#endif
}

bool FullDisk::run(const std::function<void()> &work)
{
#ifdef Q_OS_UNIX
    if (!m_mounted)
        return withFileSizeLimit(0, work);
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then single bytes, until not one more fits.
    const QByteArray piece(4096, 'f');
    bool full = false;
    // A write that fits only in part returns a positive count and the loop goes on. Each pass ends
    // on an error, and the single-byte pass decides `full`: any error but ENOSPC means the disk
    // was not filled.
    for (qint64 size : { qint64(piece.size()), qint64(1) }) {
        for (;;) {
            const ssize_t written = ::write(fd, piece.constData(), size_t(size));
            if (written < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
    }
    ::close(fd);
    // The closed filler still occupies its space until it is unlinked after `work`.
    if (full)
        work();
    ::unlink(filler.constData());
    return full;
#else
    Q_UNUSED(work)
    return false;
#endif
}

#ifdef Q_OS_WIN
namespace {

UINT consoleCodePage()
{
    // GetConsoleOutputCP() gives 0 when the process has no console.
    return GetConsoleOutputCP() ? GetConsoleOutputCP() : GetOEMCP();
}

} // namespace
#endif

QString consoleText(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // The first call, without a buffer, only measures the length that the second one fills.
    const int size = MultiByteToWideChar(consoleCodePage(), 0, bytes.constData(), bytes.size(), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(consoleCodePage(), 0, bytes.constData(), bytes.size(), wide.data(), size);
    return QString::fromStdWString(wide).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

QString shownByConsole(const QString &text)
{
#ifdef Q_OS_WIN
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = WideCharToMultiByte(consoleCodePage(), 0, wide, text.size(), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(consoleCodePage(), 0, wide, text.size(), bytes.data(), size, nullptr, nullptr);
    // Going to the code page and back replaces what it lacks, just as the tool's own output would.
    return consoleText(bytes);
#else
    return text;
#endif
}

QByteArray platformLineEnds(QByteArray text)
{
#ifdef Q_OS_WIN
    // `text` is a copy by value, so the caller's array stays as it is. It should hold bare LF, as
    // an existing CR LF would gain a second CR.
    return text.replace("\n", "\r\n");
#else
    return text;
#endif
}

} // namespace testhelpers
