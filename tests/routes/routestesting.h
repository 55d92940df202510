#pragma once

#include "cmainwindow.h"
#include "cprojectmanager.h"
#include "crouteselector.h"
#include "startup.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

// Shared by the route list and export tests: a main window and ways to reach
// the dock's parts as a user does.
namespace routestesting {

inline std::unique_ptr<cMainWindow> newWindow()
{
    auto window = std::make_unique<cMainWindow>();
    window->show();
    return window;
}

inline QListWidget *routeList(cMainWindow *w)
{
    return w->routeSelector()->findChild<QListWidget *>(QStringLiteral("routeList"));
}

inline QPushButton *button(cMainWindow *w, const char *name)
{
    return w->routeSelector()->findChild<QPushButton *>(QString::fromLatin1(name));
}

inline QStringList routeNames(cMainWindow *w)
{
    QStringList names;
    for (const cRoute &route : w->projectManager()->project().routes)
        names << route.name;
    return names;
}

inline QStringList listTexts(cMainWindow *w)
{
    QStringList texts;
    for (int row = 0; row < routeList(w)->count(); ++row)
        texts << routeList(w)->item(row)->text();
    return texts;
}

inline cRoute makeRoute(const QString &name, const QUuid &id = QUuid::createUuid())
{
    cRoute route;
    route.name = name;
    route.id = id;
    return route;
}

// Runs `test` in an application set up as the program sets itself up: its
// identity, look and Russian texts.
template <typename Test> int runTest(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    Test test;
    const int result = QTest::qExec(&test, argc, argv);
    qDeleteAll(translators);
    return result;
}

} // namespace routestesting
