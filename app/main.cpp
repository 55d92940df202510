#include "cmainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    const int answered = startup::answerWithoutWindow(argc, argv);
    if (answered >= 0)
        return answered;

    auto *app = new QApplication(argc, argv);
    startup::setLook(*app);
    const QList<QTranslator *> translators = startup::installTranslators(*app);

    // Qt has taken its own options away by now, so anything left that looks
    // like an option is a mistake, not a project file.
    const startup::cArguments arguments(QCoreApplication::arguments());
    int result = 2;
    if (arguments.action() == startup::cArguments::Action::Refuse) {
        std::fputs(arguments.message().toLocal8Bit().constData(), stderr);
    } else {
        auto *window = new cMainWindow;
        startup::showAndOpen(window, arguments.project());
        result = app->exec();
        // Saves the window's settings and stops the logger before the children go.
        delete window;
    }
    qDeleteAll(translators);
    startup::leave(app, result);
}
