// Runs the main window as the program does, beside a task of the
// application's thread pool that never ends (as a host name lookup does
// while the resolver gets no answer), closes the window at once and ends the
// way the program does. For tst_mainwindow, which expects it to end.
#include "cmainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    auto *app = new QApplication(argc, argv);
    startup::setLook(*app);
    // Never released, and never deleted while the task waits on it.
    auto *never = new QSemaphore;
    QThreadPool::globalInstance()->start([never]() { never->acquire(); });
    auto *window = new cMainWindow;
    window->show();
    QTimer::singleShot(0, window, &QWidget::close);
    const int result = app->exec();
    delete window;
    startup::leave(app, result);
}
