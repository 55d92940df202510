#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class QApplication;
class QTranslator;
class cMainWindow;

// The steps of the program's start that give it its identity, look and language.
namespace startup {

// Organisation and application names; before the application object exists.
void setIdentity();

// Window icon, style sheet and version; after the application object exists.
void setLook(QApplication &app);

// Qt's own Russian texts first, then the program's. The caller owns them.
QList<QTranslator *> installTranslators(QCoreApplication &app);

// What the editor's command line asks for: the usual --help and --version, or
// the project file that a file manager's "Open with" or a shell user names,
// beside the sound device option ("/sound:N") that the players read.
class cArguments
{
    Q_DECLARE_TR_FUNCTIONS(cArguments)

public:
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };

    // `arguments` starts with the program, as QCoreApplication::arguments().
    explicit cArguments(const QStringList &arguments);

    Action action() const { return m_action; }
    // The first argument that is neither an option nor the sound device
    // option; empty when there is none. "--" ends the options, so a file
    // whose name starts with "-" can still be named.
    QString project() const { return m_project; }
    // What ShowHelp and ShowVersion print, or why the arguments were refused.
    QString message() const { return m_message; }

private:
    Action m_action = Action::Run;
    QString m_project;
    QString m_message;
};

// The arguments without the options that Qt's GUI takes for itself
// (-platform NAME, -style NAME, -reverse and the like, with one dash or two),
// as they stand before the GUI has taken them away.
QStringList withoutQtOptions(const QStringList &arguments);

// Answers --help and --version, which need no display, before the GUI starts,
// and refuses an unknown option there too (exit code 2), so that a mistyped
// option is said even where no display could be opened. Returns the exit
// code when it answered, -1 when the editor should start.
int answerWithoutWindow(int &argc, char **argv);

// Shows the window and opens `project` (when not empty) once the window has
// been painted, so that a long opening never leaves an empty frame on screen.
void showAndOpen(cMainWindow *window, const QString &project);

// Ends the process with `result` once the program's own work has ended: the
// window and its threads are gone, the settings and the log written. Deletes
// the application object, but waits at most a moment for threads of Qt's
// that cannot be interrupted.
[[noreturn]] void leave(QApplication *app, int result);

// How long the application's destruction may take before leave() ends the
// process all the same, in milliseconds.
constexpr int kTeardownGraceMs = 500;

} // namespace startup
