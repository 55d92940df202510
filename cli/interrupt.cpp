#include "interrupt.h"

#include "safefile.h"

#include <csignal>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace commands {

#ifndef Q_OS_WIN

namespace {

int g_wake[2] = { -1, -1 };

// Only notes the signal, as a handler may do little else; the watcher
// thread does the rest, even while the main thread is busy for minutes.
extern "C" void wakeWatcher(int signal)
{
    const char byte = char(signal);
    const int saved = errno;
    (void)!::write(g_wake[1], &byte, 1);
    errno = saved;
}

void watch()
{
    char byte = 0;
    while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const int signal = byte;
    storage::removeLiveTemporaries();
    // Ends as the signal would have ended it, for the shell to see.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void endPromptlyOnSignals()
{
    if (::pipe(g_wake) != 0)
        return;
    std::thread(watch).detach();
    std::signal(SIGINT, wakeWatcher);
    std::signal(SIGTERM, wakeWatcher);
}

#else

namespace {

// Ctrl+C, Ctrl+Break and the console's closing reach a console program as
// control events on a thread of their own, which ends the process at once,
// as the signals do elsewhere.
BOOL WINAPI endOnControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        storage::removeLiveTemporaries();
        // No cleanup on the way out: the main thread is stopped wherever it was.
        TerminateProcess(GetCurrentProcess(), UINT(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void endPromptlyOnSignals()
{
    SetConsoleCtrlHandler(endOnControlEvent, TRUE);
}

#endif

} // namespace commands
