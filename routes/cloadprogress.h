#pragma once

#include <QCoreApplication>

class QWidget;
class cFileLoad;

// Reads a file on a thread of its own while the GUI thread's event loop
// goes on, so that the windows keep painting; when the reading lasts longer
// than about half a second, a busy indicator with Cancel shows over
// `window`. Until the reading has ended, the user's input reaches nothing
// but the indicator, so that nothing else can change the project meanwhile.
class cLoadProgress
{
    Q_DECLARE_TR_FUNCTIONS(cLoadProgress)

public:
    // Returns once the load has ended: read, failed or cancelled.
    static void run(cFileLoad &load, QWidget *window);

    // How long a load runs before the indicator shows, in milliseconds.
    static constexpr int kShowAfterMs = 500;
};
