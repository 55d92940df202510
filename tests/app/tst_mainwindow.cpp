#include "cmainwindow.h"
#include "cprojectmanager.h"
#include "crouteeditor.h"
#include "crouteselector.h"
#include "cstopeditor.h"
#include "startup.h"
#include "testhelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kBaseTitle = QStringLiteral("[*] Stopcaster 1.21");

std::unique_ptr<cMainWindow> newWindow()
{
    auto window = std::make_unique<cMainWindow>();
    window->show();
    return window;
}

} // namespace

class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings().clear();
    }

    void firstRunDefaults()
    {
        auto w = newWindow();
        QCOMPARE(w->geometry(), QRect(40, 40, 860, 650));
        QVERIFY(!w->isMaximized());
        QCOMPARE(w->dockWidgetArea(w->routeSelector()), Qt::LeftDockWidgetArea);
        QVERIFY(!w->tabWidget()->isEnabled());
        QCOMPARE(w->windowTitle(), kBaseTitle);
        QVERIFY(!w->isWindowModified());
        QVERIFY(!w->isModified());
        QCOMPARE(w->windowHandle()->title(), QStringLiteral(" Stopcaster 1.21"));
        QCOMPARE(w->tabWidget()->count(), 3);
        QCOMPARE(w->tabWidget()->widget(0), w->routeEditor());
        QCOMPARE(w->tabWidget()->widget(1), w->stopEditor());
    }

    void modifiedMarkFollowsSignals()
    {
        auto w = newWindow();
        const QUuid id = QUuid::createUuid();
        cRouteSelector *dock = w->routeSelector();
        cProjectManager *pm = w->projectManager();

        struct Row {
            const char *event;
            std::function<void()> raise;
            bool marked;
        };
        const Row rows[] = {
            {"route renamed in the list", [&] { emit dock->routeChanged(id); }, true},
            {"project saved", [&] { emit pm->projectSaved(); }, false},
            {"route editor change", [&] { emit w->routeEditor()->routeChanged(id); }, true},
            {"project opened", [&] { emit pm->projectOpened(); }, false},
            {"stop editor change", [&] { emit w->stopEditor()->stopChanged(id); }, true},
            {"project saved", [&] { emit pm->projectSaved(); }, false},
            {"route added", [&] { emit dock->routeAdded(id); }, true},
            {"project opened", [&] { emit pm->projectOpened(); }, false},
            {"route deleted", [&] { emit dock->routeDeleted(id); }, true},
            {"project saved", [&] { emit pm->projectSaved(); }, false},
            {"new project", [&] { pm->newProject(); }, true},
        };
        for (const Row &row : rows) {
            row.raise();
            QVERIFY2(w->isModified() == row.marked, row.event);
            QVERIFY2(w->isWindowModified() == row.marked, row.event);
            QCOMPARE(w->windowHandle()->title(), row.marked ? QStringLiteral("* Stopcaster 1.21") : QStringLiteral(" Stopcaster 1.21"));
        }
    }

    void titleNamesProjectFile()
    {
        auto w = newWindow();
        emit w->routeSelector()->fileNameChanged(QStringLiteral("/data/city.stcr"));
        QCOMPARE(w->windowTitle(), kBaseTitle + QStringLiteral(" - ") + QDir::toNativeSeparators(QStringLiteral("/data/city.stcr")));
        emit w->routeSelector()->fileNameChanged(QString());
        QCOMPARE(w->windowTitle(), kBaseTitle);
    }

    void tabsFollowSelectedRoute()
    {
        auto w = newWindow();
        emit w->routeSelector()->routeSelected(QUuid::createUuid());
        QVERIFY(w->tabWidget()->isEnabled());
        emit w->routeSelector()->routeSelected(QUuid());
        QVERIFY(!w->tabWidget()->isEnabled());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }

    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        auto w = newWindow();
        w->projectManager()->newProject();
        QVERIFY(w->isModified());

        QString text, title;
        testhelpers::answerNextMessageBox(QMessageBox::StandardButton(answer), &text, &title);
        QCOMPARE(w->close(), closed);
        QCOMPARE(title, QStringLiteral("Выйти?"));
        QCOMPARE(text, QStringLiteral("Ваш проект не сохранён. Выйти?"));
        QCOMPARE(w->isVisible(), !closed);
        QCOMPARE(w->isModified(), true);
    }

    void closingUnmodifiedAsksNothing()
    {
        auto w = newWindow();
        bool asked = false;
        std::unique_ptr<QTimer> watcher(testhelpers::onNextModal([&](QWidget *modal) {
            asked = true;
            modal->close();
            return true;
        }));
        QVERIFY(w->close());
        QVERIFY(!asked);
    }

    void stateAndGeometryRestored()
    {
        {
            auto w = newWindow();
            w->setGeometry(QRect(100, 120, 1000, 700));
            w->addDockWidget(Qt::RightDockWidgetArea, w->routeSelector());
        }
        {
            auto w = newWindow();
            QCOMPARE(w->geometry(), QRect(100, 120, 1000, 700));
            QCOMPARE(w->dockWidgetArea(w->routeSelector()), Qt::RightDockWidgetArea);
            QVERIFY(!w->isMaximized());
            w->showMaximized();
            QVERIFY(w->isMaximized());
        }
        {
            auto w = newWindow();
            QVERIFY(w->isMaximized());
            QCOMPARE(QSettings().value(QStringLiteral("MainWindow/IsMaximized")).toBool(), true);
        }
    }

    void russianTexts()
    {
        auto w = newWindow();
        QCOMPARE(w->tabWidget()->tabText(0), QStringLiteral("Главные"));
        QCOMPARE(w->tabWidget()->tabText(1), QStringLiteral("Остановки"));
        QCOMPARE(w->tabWidget()->tabText(2), QStringLiteral("События"));
        QCOMPARE(w->routeSelector()->windowTitle(), QStringLiteral("Маршруты"));

        // Qt's own texts come from the embedded catalogue.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }

    void styleSheetAndIcons()
    {
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#saveRouteBtn")));
        auto w = newWindow();
        for (int i = 0; i < 3; ++i)
            QVERIFY(!w->tabWidget()->tabIcon(i).isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        for (const char *path : {":/icon/marker.png", ":/arrow.png", ":/arrow-expanded.png"})
            QVERIFY2(!QPixmap(QString::fromLatin1(path)).isNull(), path);
        // The icons carry an image per size, so small ones are drawn, not scaled.
        const QIcon plus(QStringLiteral(":/icon/plus.ico"));
        QVERIFY(plus.availableSizes().contains(QSize(16, 16)));
        QVERIFY(plus.availableSizes().contains(QSize(32, 32)));
    }

    void startupLinesReachTheLog()
    {
        auto w = newWindow();
        const QString dir = logger::cLogger::logDirectory(true);
        QString text;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QDir logs(dir);
                text.clear();
                for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
                    QFile f(logs.filePath(name));
                    if (f.open(QIODevice::ReadOnly))
                        text += QString::fromLocal8Bit(f.readAll());
                }
                return text.contains(QStringLiteral("Current date:"));
            }(),
            20000);
        QVERIFY(text.contains(QStringLiteral("DEBUG  \"[*] Stopcaster 1.21\" application started, version: \"1.21.0.1\" , build date:")));
    }
};

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    tst_mainwindow test;
    const int result = QTest::qExec(&test, argc, argv);
    qDeleteAll(translators);
    return result;
}
#include "tst_mainwindow.moc"
