#include "cmainwindow.h"
#include "crouteselector.h"
#include "startup.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    auto *app = new QApplication(argc, argv);
    startup::setLook(*app);
    const QList<QTranslator *> translators = startup::installTranslators(*app);

    auto *window = new cMainWindow;
    window->show();
    const QString project = startup::projectFileArgument(QCoreApplication::arguments());
    if (!project.isEmpty())
        window->routeSelector()->openProjectFile(project);
    const int result = app->exec();

    // Saves the window's settings and stops the logger before the children go.
    delete window;
    qDeleteAll(translators);
    delete app;
    return result;
}
