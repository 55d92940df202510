#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class QFileDialog;
class QLineEdit;
class QTimer;

namespace testhelpers {

// Offers every modal widget that opens to `handler`, from the event loop, until
// it takes one by returning true, so that a test can answer a dialog that the
// code under test shows with exec(). Several waits may run at once, each for
// its own kind of dialog. Deleting the returned timer cancels the wait.
QTimer *onNextModal(std::function<bool(QWidget *)> handler);

// Ends every wait of onNextModal, for a test's cleanup(): a wait left over
// from one test would otherwise answer a dialog of the next. Returns how many
// had not taken a dialog yet, which a test expects to be 0.
int cancelModalWaits();

// Answers the next message box with `button`; its text is stored in `*text`
// and its title in `*title` when given.
QTimer *answerNextMessageBox(QMessageBox::StandardButton button, QString *text = nullptr, QString *title = nullptr);

// Answers the next question about unsaved changes (a message box offering
// Save, Discard and Cancel) with `button`, then runs `then` when given, from
// which a test can wait for a dialog that comes after the question.
QTimer *answerUnsavedChanges(QMessageBox::StandardButton button, std::function<void()> then = {});

// Answers the next file dialog (open, save or folder) with `path`, or cancels
// it when `path` is empty. The dialog's caption is stored in `*caption`;
// `accepted`, when given, runs from the event loop once the dialog is gone;
// `before`, when given, is shown the dialog before it is answered.
QTimer *answerNextFileDialog(const QString &path, QString *caption = nullptr,
    std::function<void()> accepted = std::function<void()>(),
    std::function<void(QFileDialog *)> before = std::function<void(QFileDialog *)>());

// Runs `work` on a thread of its own that has given up the superuser's power
// to read and search files whatever their permissions (on Linux, the
// capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, which are the
// calling thread's alone), so that what a file's permissions forbid is
// forbidden to `work` also when the test runs as root. False, with `work` not
// run, where the thread could not give them up.
bool withoutFileOverride(const std::function<void()> &work);

// Writes a 440 Hz tone of `seconds` with ffmpeg, in the format that the
// file's extension names; `extra` goes on ffmpeg's command line before the file.
bool makeTone(const QString &path, double seconds, const QStringList &extra = {}, int rate = 44100, int channels = 2);

// A stand-in for ffmpeg, first on PATH while it lives: a shell script with
// `body` as its text (on Windows under the name of a program, which the
// system cannot run).
class FakeFfmpeg
{
public:
    explicit FakeFfmpeg(const QString &body);
    ~FakeFfmpeg();
    // A file in the script's folder.
    QString path(const QString &name) const;
    // The stand-in itself.
    QString program() const;

    // A body that starts the output file, notes its process number and hangs.
    static QString hangingBody();
    // The process numbers that hanging runs of the script noted.
    QList<int> pids() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Whole-file reading and writing; an empty array or false on any error.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// A short silent WAV file that every sound reader takes for a sound.
bool writeSilentWav(const QString &path);
// The names of the files in `dir`, hidden ones included, sorted.
QStringList filesIn(const QString &dir);

// Whether `edit` shows its whole text, from the first character to the
// last, where it stands: inside a scroll area, once that is scrolled to it.
bool showsTextWhole(QLineEdit *edit);
// Whether `edit` shows the first character of its text, where it stands.
bool showsTextStart(QLineEdit *edit);

// Whether `window` is wide enough for its title in a bold face, beside the
// icon and the three buttons of a window manager's title bar: a narrower
// window gets its title shortened.
bool titleFits(const QWidget *window);

// Path of a file in tests/fixtures.
QString fixture(const QString &name);

// Runs `work` with the file size limit of this process, and of the processes
// it starts, at `bytes` and SIGXFSZ ignored, so that a write past the limit
// fails the way a full disk fails it; both are restored afterwards. False,
// and `work` not run, where the limit cannot be set.
bool withFileSizeLimit(qint64 bytes, const std::function<void()> &work);

// A folder on a disk with no room left while run() runs. As the superuser (as
// CI runs), a 64 KiB tmpfs mounted on the folder and filled to the last byte;
// otherwise an ordinary folder in which a file size limit of 0 fails every
// write the way a full disk does.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Runs `work` with the disk full, the filling gone again afterwards; false,
    // and `work` not run, when the disk could not be filled.
    bool run(const std::function<void()> &work);
    // The system's reason for a write that finds no room.
    QString reason() const;
    bool mounted() const { return m_mounted; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// `text` with the line ends the program writes its own files with on this
// platform: CR LF on Windows, LF elsewhere.
QByteArray platformLineEnds(QByteArray text);

// The command-line tool's messages for people: on Windows in its console's
// code page (the test's console's or, without one, the OEM code page of the
// console that QProcess gives it), its standard error there in text mode,
// with CR LF; in the local 8-bit encoding elsewhere.
QString consoleText(const QByteArray &bytes);
// `text` as the tool's console shows it: on Windows through its code page,
// which lacks some characters (« », the dash, ✓) and writes a look-alike.
QString shownByConsole(const QString &text);

// The widget named `name` in the form of `owner`, which keeps its form to
// itself: the test reaches it by its object name, as the style sheet does.
template <typename T> T *formPart(const QObject *owner, const char *name)
{
    T *part = owner->findChild<T *>(QLatin1String(name));
    if (!part)
        qFatal("The form has no %s", name);
    return part;
}

} // namespace testhelpers
