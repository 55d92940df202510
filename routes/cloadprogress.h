#pragma once

#include <QCoreApplication>

#include <functional>

class QWidget;
class cFileLoad;
class cFileSave;

// Reads or writes a file on a thread of its own while the GUI thread's event
// loop goes on, so that the windows keep painting; when the work lasts
// longer than about half a second, a busy indicator with Cancel shows over
// `window`. Until the work has ended, the user's input reaches nothing but
// the indicator, so that nothing else can change the project meanwhile.
class cLoadProgress
{
    Q_DECLARE_TR_FUNCTIONS(cLoadProgress)

public:
    // Returns once the load has ended: read, failed or cancelled.
    static void run(cFileLoad &load, QWidget *window);
    // Returns once the save has ended: written, failed or cancelled.
    static void run(cFileSave &save, QWidget *window);

    // How long a load runs before the indicator shows, in milliseconds.
    static constexpr int kShowAfterMs = 500;

private:
    static void runJob(const std::function<void()> &work, const std::function<void()> &cancel, const QString &title,
        const QString &label, QWidget *window);
};
