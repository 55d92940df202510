/*
 * Drives the editor's main window from outside, through its widgets, signals, settings and files,
 * and checks the start-up code around it. Cases that need a window build a fresh one after init()
 * has emptied the settings, so the place saved by one does not reach the next. The command line is
 * checked twice: in this process on the parser, and by running the built editor as a child, where
 * exit codes and output streams count. main() sets identity, look and translators before the cases
 * run, because they compare Russian texts, style sheet sizes and stored settings.
 */
#include "cmainwindow.h"
#include "cmapviewer.h"
#include "cprojectmanager.h"
#include "crouteeditor.h"
#include "crouteselector.h"
#include "csoundselector.h"
#include "cstopeditor.h"
#include "cundostack.h"
#include "startup.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// [*] is Qt's placeholder for the modified mark. windowTitle() returns it as it stands, while the
// native window's title has it replaced by a star or removed, so the cases compare this constant
// with the former and look for the mark in windowHandle()->title().
const QString kBaseTitle = QStringLiteral("[*] Stopcaster 1.21");

// Shows the window before handing it over, so that the native window behind windowHandle() exists.
// The caller owns it and ends it by scope, which stateAndGeometryRestored() uses to run several
// windows one after another.
std::unique_ptr<cMainWindow> newWindow()
{
    auto window = std::make_unique<cMainWindow>();
    window->show();
    return window;
}

// Counts the paint events a widget receives.
class cPaintCounter : public QObject
{
public:
    // The counter becomes the widget's child, so it lives as long as the widget and the caller
    // deletes nothing. It sees events from its construction on, so it must be made before the
    // window is first shown.
    explicit cPaintCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets the widget handle the event as usual; true would swallow the paint
        // and leave the widget undrawn.
        return false;
    }
};

using Action = startup::cArguments::Action;

} // namespace

// addColumn<Action>() and QFETCH keep the value in a QVariant, which needs the type declared to
// Qt's meta-type system. The macro has to stand outside any namespace, hence the break between the
// two unnamed ones.
Q_DECLARE_METATYPE(Action)

namespace {

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills the table
// for the case of the same name, which then runs once per row; init() comes before each of these
// runs, so rows start with empty settings too.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    // A message box with a short text under a long title is as wide as
    // its title in the title bar's face, beside the bar's buttons; a long
    // text keeps the width it asks.
    void messageBoxTitlesWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Here the title is far longer than the text, so only a width taken from the title passes.
        // In the second row the text is the wide part and must keep its room.
        QTest::newRow("short text") << QStringLiteral("Озвучить заново все остановки маршрута") << QStringLiteral("Нет.");
        QTest::newRow("long text") << QStringLiteral("Ошибка")
                                   << QStringLiteral("Не удалось импортировать маршрут в проект: маршрут должен иметь "
                                                     "1 или 2 ветки, но найдено 3 ветвей.");
    }

    void messageBoxTitlesWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY2(testhelpers::titleFits(&box), qPrintable(QString::number(box.width())));
        // The text is what takes the room, and shows whole.
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // The label may wrap a long text, so only the first twenty characters are asked to fit in
        // one line. For "Нет." left(20) is simply the whole text.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text.left(20)));
    }

    // Without this, the geometry and maximized state left by stateAndGeometryRestored() would
    // shape the windows of later cases. QSettings() goes by the application's identity, which
    // main() sets first.
    void init() { QSettings().clear(); }

    void firstRunDefaults()
    {
        auto w = newWindow();
        // With empty settings the window takes its built-in place and size.
        // endsBesideAThreadThatNeverEnds() expects the same rectangle in the settings of a child
        // process.
        QCOMPARE(w->geometry(), QRect(40, 40, 860, 650));
        QVERIFY(!w->isMaximized());
        QCOMPARE(w->dockWidgetArea(w->routeSelector()), Qt::LeftDockWidgetArea);
        QVERIFY(!w->tabWidget()->isEnabled());
        QCOMPARE(w->windowTitle(), kBaseTitle);
        QVERIFY(!w->isWindowModified());
        QVERIFY(!w->isModified());
        // For an unmodified window the placeholder is dropped from the native title but the space
        // after it stays, hence the leading blank.
        QCOMPARE(w->windowHandle()->title(), QStringLiteral(" Stopcaster 1.21"));
        QCOMPARE(w->tabWidget()->count(), 3);
        QCOMPARE(w->tabWidget()->widget(0), w->routeEditor());
        QCOMPARE(w->tabWidget()->widget(1), w->stopEditor());
    }

    // At the window's smallest, the base texts of the Main page show whole:
    // the window keeps the page's width, or the page scrolls.
    void smallestWindowKeepsTheBaseTexts()
    {
        auto w = newWindow();
        cRoute route;
        route.id = QUuid::createUuid();
        route.base_text.current = QStringLiteral("Остановка: ");
        route.base_text.next = QStringLiteral("Следующая: ");
        route.base_text.last = QStringLiteral(". Конечная");
        // The route goes straight into the document's records and is then announced to the editor
        // by hand, so the case needs neither the dock's list nor a project file.
        w->projectManager()->document()->records().routes << route;
        w->routeEditor()->routeSelected(route.id);
        // One by one is less than the window allows, so Qt bounds the size to the minimum. The
        // comparison below retries because the window system may apply the new size later.
        w->resize(1, 1);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->size(), w->minimumSize());
        for (const char *name : { "currentEdit", "nextEdit", "lastEdit" }) {
            auto *edit = w->routeEditor()->findChild<QLineEdit *>(QLatin1String(name));
            QVERIFY2(edit, name);
            // An empty field would prove nothing about the width, so the case first makes sure
            // that the route's texts arrived.
            QVERIFY(!edit->text().isEmpty());
            QVERIFY2(testhelpers::showsTextWhole(edit), name);
        }
    }

    // The mark shows whether the project differs from what was last saved
    // or opened, as the history of its edits tells.
    void modifiedMarkFollowsHistory()
    {
        auto w = newWindow();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mark.stcr"));
        cRouteSelector *dock = w->routeSelector();
        cProjectManager *pm = w->projectManager();
        auto *list = dock->findChild<QListWidget *>(QStringLiteral("routeList"));
        auto *add = dock->findChild<QPushButton *>(QStringLiteral("addRouteBtn"));
        QAction *undo = w->undoStack()->undoAction();
        QAction *redo = w->undoStack()->redoAction();

        // The rows build on each other, so their order is part of the case. The file is saved
        // after one edit and the renaming is the second: undo returns to one edit (no mark), undo
        // again to none (mark), redo to one (no mark), redo to two (mark).
        struct Row
        {
            const char *event;
            std::function<void()> raise;
            bool marked;
        };
        // A QVERIFY that fails inside one of these lambdas returns from the lambda alone, but Qt
        // Test records the failure all the same.
        const Row rows[] = {
            { "route added", [&] { add->click(); }, true },
            { "project saved", [&] { QVERIFY(pm->saveProject(file)); }, false },
            { "route renamed in the list", [&] { list->item(0)->setText(QStringLiteral("Renamed")); }, true },
            { "undone to the saved project", [&] { undo->trigger(); }, false },
            { "undone past it", [&] { undo->trigger(); }, true },
            { "redone to it", [&] { redo->trigger(); }, false },
            { "redone past it", [&] { redo->trigger(); }, true },
            { "project opened",
                [&] {
                    // The answer is prepared before the file is opened, because the question is
                    // modal and holds the call until it is answered. The row before leaves the
                    // project marked, so the question is due.
                    testhelpers::answerUnsavedChanges(QMessageBox::Discard);
                    dock->openProjectFile(file);
                },
                false },
            { "route deleted", [&] { QVERIFY(QMetaObject::invokeMethod(dock, "routeDeleteRequest")); }, true },
            { "new project",
                [&] {
                    testhelpers::answerUnsavedChanges(QMessageBox::Discard);
                    dock->findChild<QPushButton *>(QStringLiteral("newProjectBtn"))->click();
                },
                true },
            { "route added and undone in the new project",
                [&] {
                    // Undoing to the start of a project that has not been saved does not clear the
                    // mark: unlike in the rows above, there is no saved state to come back to.
                    add->click();
                    undo->trigger();
                },
                true },
        };
        for (const Row &row : rows) {
            row.raise();
            // The loop has no data rows to name a failure, so the event's text is given as the
            // message.
            QVERIFY2(w->isModified() == row.marked, row.event);
            QVERIFY2(w->isWindowModified() == row.marked, row.event);
            QCOMPARE(w->windowHandle()->title().startsWith(QLatin1Char('*')), row.marked);
        }
        // An answer still waiting here would mean that a question did not come up where a row
        // expected one.
        QCOMPARE(testhelpers::cancelModalWaits(), 0);
    }

    void titleNamesProjectFile()
    {
        auto w = newWindow();
        // The signal is emitted in the dock's stead, which checks the window's side of the
        // connection without a real file.
        emit w->routeSelector()->fileNameChanged(QStringLiteral("/data/city.stcr"));
        QCOMPARE(w->windowTitle(),
            kBaseTitle + QStringLiteral(" - ") + QDir::toNativeSeparators(QStringLiteral("/data/city.stcr")));
        // An empty name stands for a project without a file and takes the suffix off again.
        emit w->routeSelector()->fileNameChanged(QString());
        QCOMPARE(w->windowTitle(), kBaseTitle);
    }

    void tabsFollowSelectedRoute()
    {
        auto w = newWindow();
        // An identifier that no route has is enough to enable the tabs; a null one means that no
        // route is selected.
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
        // A new project counts as modified without a single edit, so the question is due.
        w->projectManager()->newProject();
        QVERIFY(w->isModified());

        QString text, title;
        // Prepared before close(), which does not return until the box is answered. The box's text
        // and title come back through the pointers.
        testhelpers::answerNextMessageBox(QMessageBox::StandardButton(answer), &text, &title);
        QCOMPARE(w->close(), closed);
        QCOMPARE(title, QStringLiteral("Выйти?"));
        QCOMPARE(text, QStringLiteral("Ваш проект не сохранён. Выйти?"));
        QCOMPARE(w->isVisible(), !closed);
        // Answering Yes closes the window without saving, so the project still counts as modified,
        // whatever the answer.
        QCOMPARE(w->isModified(), true);
    }

    void closingUnmodifiedAsksNothing()
    {
        auto w = newWindow();
        bool asked = false;
        // A box that does come up is closed at once, so a failure shows as a false check and not
        // as a run that hangs. The watcher is declared after `asked`, and so destroyed before the
        // variable its callback writes to.
        std::unique_ptr<QTimer> watcher(testhelpers::onNextModal([&](QWidget *modal) {
            asked = true;
            modal->close();
            return true;
        }));
        QVERIFY(w->close());
        QVERIFY(!asked);
    }

    // Three windows live in turn, each in its own block, so that what one leaves in the settings
    // at its end is what the next reads at its start. init() does not run between them.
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
            // Maximizing comes last in this block, as it changes the geometry that the checks
            // above look at.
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
        // A missing resource gives a null pixmap without any error, so each path is loaded and
        // named on failure.
        for (const char *path : { ":/icon/marker.png", ":/arrow.png", ":/arrow-expanded.png" })
            QVERIFY2(!QPixmap(QString::fromLatin1(path)).isNull(), path);
        // The icons carry an image per size, so small ones are drawn, not scaled.
        const QIcon plus(QStringLiteral(":/icon/plus.ico"));
        QVERIFY(plus.availableSizes().contains(QSize(16, 16)));
        QVERIFY(plus.availableSizes().contains(QSize(32, 32)));
    }

    // The style sheet gives the program's own widgets their look and leaves
    // Qt's dialogs opened from them as Qt draws them.
    void styleSheetStaysWithTheProgramsWidgets()
    {
        auto w = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The icon size of the dock's own buttons. It serves in reverse further down, where no
        // button of a dialog may have it.
        const QSize big(32, 32);
        // The dock's command buttons all look alike.
        for (const char *name : { "newProjectBtn", "openProjectBtn", "saveProjectBtn", "saveAsProjectBtn",
                 "addRouteBtn", "importRouteBtn", "saveRouteBtn", "checkProjectBtn" }) {
            auto *button = w->routeSelector()->findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->iconSize(), big);
            QVERIFY2(button->sizeHint().height() >= 38, name);
        }
        QVERIFY(w->tabWidget()->tabBar()->sizeHint().height() >= 42);
        QCOMPARE(w->tabWidget()->iconSize(), QSize(24, 24));
        auto *ok = w->stopEditor()->mapViewer()->findChild<QPushButton *>(QStringLiteral("mapOkButton"));
        // A style sheet takes effect when a widget is polished, usually just before it is first
        // shown. The polish is asked for here so that the size is the styled one even for a button
        // not yet on screen.
        ok->ensurePolished();
        QVERIFY(ok->sizeHint().width() >= 100);
        for (const char *name : { "nameEdit", "currentEdit", "typeSelector" }) {
            auto *field = w->routeEditor()->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(field && field->minimumHeight() >= 24, name);
        }
        auto *add = w->stopEditor()->findChild<QToolButton *>(QStringLiteral("addStopBtn"));
        add->ensurePolished();
        QCOMPARE(add->iconSize(), QSize(16, 16));
        auto *sound = w->stopEditor()->findChild<cSoundSelector *>();
        auto *name = sound->findChild<QLabel *>();
        name->ensurePolished();
        const QColor grey(QStringLiteral("gray"));
        QCOMPARE(name->palette().color(QPalette::WindowText), grey);

        // Dialogs opened from the dock, a sound selector and the export.
        for (QWidget *parent : { static_cast<QWidget *>(w->routeSelector()), static_cast<QWidget *>(sound) }) {
            // Style sheet rules for a widget's descendants also reach the dialogs it is the parent
            // of, though these are windows of their own. Each parent here has rules that could
            // spread that way.
            QFileDialog dialog(parent);
            // A native dialog would have no Qt buttons and labels to look into.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
            // An empty list would let the loop below pass without checking anything.
            QVERIFY(!buttons.isEmpty());
            for (QPushButton *button : buttons) {
                QVERIFY(button->iconSize() != big);
                QVERIFY(button->sizeHint().height() < 38);
            }
            for (QLabel *label : dialog.findChildren<QLabel *>())
                QVERIFY(label->palette().color(QPalette::WindowText) != grey);
            for (QToolButton *button : dialog.findChildren<QToolButton *>())
                QVERIFY(button->maximumWidth() > 27);
        }
        // The export dialog is a child of the dock, so it can be found by name and shown without
        // running an export. It belongs to the dock and is only hidden at the end.
        auto *exportDialog = w->routeSelector()->findChild<QDialog *>(QStringLiteral("cSaveDialog"));
        QVERIFY(exportDialog);
        exportDialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(exportDialog));
        for (QPushButton *button : exportDialog->findChildren<QPushButton *>())
            QVERIFY(button->iconSize() != big);
        for (QTabBar *tabs : exportDialog->findChildren<QTabBar *>())
            QVERIFY(tabs->iconSize() != QSize(24, 24));
        exportDialog->hide();
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("message");
        const QString prog = QStringLiteral("stopcaster");
        const QString c = QStringLiteral("c.stcr");
        const QString version = QStringLiteral("Stopcaster 1.21.0.1\n");
        QTest::newRow("none") << QStringList { prog } << Action::Run << QString() << QString();
        QTest::newRow("file") << QStringList { prog, QStringLiteral("/d/c.stcr") } << Action::Run
                              << QStringLiteral("/d/c.stcr") << QString();
        // The sound option is passed over wherever it stands: { prog, /sound:2, c.stcr } gives the
        // project c.stcr, and the option alone gives none.
        QTest::newRow("sound first") << QStringList { prog, QStringLiteral("/sound:2"), c } << Action::Run << c
                                     << QString();
        QTest::newRow("sound only") << QStringList { prog, QStringLiteral("/sound:2") } << Action::Run << QString()
                                    << QString();
        QTest::newRow("sound in capitals")
            << QStringList { prog, QStringLiteral("/SOUND:2"), c } << Action::Run << c << QString();
        QTest::newRow("sound in mixed case")
            << QStringList { prog, QStringLiteral("/Sound:1") } << Action::Run << QString() << QString();
        QTest::newRow("file then sound") << QStringList { prog, c, QStringLiteral("/sound:2") } << Action::Run << c
                                         << QString();
        QTest::newRow("help") << QStringList { prog, QStringLiteral("--help") } << Action::ShowHelp << QString()
                              << QStringLiteral("[/sound:N]");
        QTest::newRow("short help with a file") << QStringList { prog, QStringLiteral("-h"), c } << Action::ShowHelp
                                                << QString() << QStringLiteral("[PROJECT.stcr]");
        QTest::newRow("help in Russian") << QStringList { prog, QStringLiteral("--help") } << Action::ShowHelp
                                         << QString() << QStringLiteral("Файл проекта");
        QTest::newRow("help beside an unknown option")
            << QStringList { prog, QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help") }
            << Action::ShowHelp << QString() << QStringLiteral("/sound:N");
        QTest::newRow("no help with Qt's options") << QStringList { prog, QStringLiteral("--help-all") }
                                                   << Action::Refuse << QString() << QStringLiteral("«help-all»");
        QTest::newRow("version") << QStringList { prog, QStringLiteral("--version") } << Action::ShowVersion
                                 << QString() << version;
        QTest::newRow("unknown short option")
            << QStringList { prog, QStringLiteral("-x"), c } << Action::Refuse << QString() << QStringLiteral("«x»");
        QTest::newRow("unknown long option") << QStringList { prog, QStringLiteral("--frob") } << Action::Refuse
                                             << QString() << QStringLiteral("«frob»");
        // After -- a leading dash belongs to a file name, so -odd.stcr is the project and not an
        // unknown option.
        QTest::newRow("file after the end of options")
            << QStringList { prog, QStringLiteral("--"), QStringLiteral("-odd.stcr") } << Action::Run
            << QStringLiteral("-odd.stcr") << QString();
    }

    // An option is never taken for the project file, and the sound device
    // option is told apart in any letter case.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, project);
        QFETCH(QString, message);
        const startup::cArguments parsed(arguments);
        QCOMPARE(parsed.action(), action);
        QCOMPARE(parsed.project(), project);
        // The version line is compared whole, other messages by a part. For the rows that run the
        // program that part is empty, which any message contains, so their message goes unchecked.
        if (action == Action::ShowVersion)
            QCOMPARE(parsed.message(), message);
        else
            QVERIFY2(parsed.message().contains(message), qPrintable(parsed.message()));
    }

    // Qt's own options are no mistake of the user's.
    void qtOptionsAreLeftToQt()
    {
        // What goes: -platform with its value, --style=fusion in one piece, -reverse, which takes
        // no value, and --qwindowtitle with T. What stays: the program, the file, the unknown
        // --frob, and all from -- on, where even -style is a plain name.
        const QStringList given { "stopcaster", "-platform", "offscreen", "--style=fusion", "-reverse", "c.stcr",
            "--qwindowtitle", "T", "--frob", "--", "-x", "-style" };
        QCOMPARE(startup::withoutQtOptions(given),
            (QStringList { "stopcaster", "c.stcr", "--frob", "--", "-x", "-style" }));
    }

    void editorAnswersWithoutWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // No display at all: help and version are answered before the GUI starts.
        QTest::newRow("help") << QStringList { QStringLiteral("--help") } << QStringLiteral("xcb") << 0
                              << QStringLiteral("[/sound:N]") << QString();
        QTest::newRow("version") << QStringList { QStringLiteral("--version") } << QStringLiteral("xcb") << 0
                                 << QStringLiteral("Stopcaster 1.21.0.1\n") << QString();
        QTest::newRow("unknown option") << QStringList { QStringLiteral("--frob"), QStringLiteral("c.stcr") }
                                        << QStringLiteral("offscreen") << 2 << QString() << QStringLiteral("frob");
        QTest::newRow("unknown short option") << QStringList { QStringLiteral("-x") } << QStringLiteral("offscreen")
                                              << 2 << QString() << QStringLiteral("stopcaster --help");
        // Refused before the GUI would fail to find a display.
        QTest::newRow("unknown option without a display")
            << QStringList { QStringLiteral("--bogus") } << QStringLiteral("xcb") << 2 << QString()
            << QStringLiteral("«bogus»");
        QTest::newRow("unknown option beside Qt's own, without a display")
            << QStringList { QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--reverse"),
                   QStringLiteral("--bogus"), QStringLiteral("c.stcr") }
            << QStringLiteral("xcb") << 2 << QString() << QStringLiteral("«bogus»");
    }

    // The program itself ends at once, without a window, a log or a project.
    void editorAnswersWithoutWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A data folder of its own shows what the child leaves behind: it must still be empty at
        // the end.
        QTemporaryDir data;
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the xcb platform has no display to connect to, so a child that
        // started the GUI there would fail instead of answering.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        editor.setProcessEnvironment(env);
        editor.start(QStringLiteral(STCR_EDITOR), arguments);
        const bool finished = editor.waitForFinished(30000);
        if (!finished)
            editor.kill();
        QVERIFY2(finished, "the editor did not end by itself");
        QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(editor.exitCode(), exitCode);
        const QString stdOut = QString::fromLocal8Bit(editor.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(editor.readAllStandardError());
        // The streams are kept apart: an answer goes to standard output alone, a refusal to
        // standard error alone.
        if (exitCode == 0)
            QVERIFY2(stdOut.contains(out) && stdErr.isEmpty(), qPrintable(stdOut + stdErr));
        else
            QVERIFY2(stdOut.isEmpty() && stdErr.contains(err), qPrintable(stdOut + stdErr));
        QVERIFY(QDir(data.path()).isEmpty());
    }

    // A thread that cannot be interrupted (a host name lookup without a
    // network) does not hold the program up once its window has closed, and
    // what the window writes at its end is written.
    void endsBesideAThreadThatNeverEnds()
    {
        QTemporaryDir home;
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Folders of its own let the case read back the settings that this very child wrote.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(STCR_EXIT_PROBE), QStringList());
        const bool finished = probe.waitForFinished(60000);
        if (!finished)
            probe.kill();
        QVERIFY2(finished, "the program waited for the thread");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        // On Unix QSettings keeps its native files in INI form, so the child's file can be read by
        // path.
        const QSettings written(home.filePath(QStringLiteral("config/Velmora/Stopcaster.conf")), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("MainWindow/Geometry")).toRect(), QRect(40, 40, 860, 650));
    }

    // A project named on the command line opens only once the window has
    // been painted, so the user never looks at an empty frame meanwhile.
    void projectOpensAfterFirstPaint()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("start.stcr"));
        {
            cProjectManager pm;
            for (const char *name : { "North", "South" }) {
                cRoute route;
                route.id = QUuid::createUuid();
                route.name = QString::fromLatin1(name);
                pm.document()->records().routes << route;
            }
            QVERIFY(pm.saveProject(file));
        }

        // newWindow() would show the window at once, but the counter and the connections must be
        // in place before the first paint.
        auto w = std::make_unique<cMainWindow>();
        auto *list = w->routeSelector()->findChild<QListWidget *>(QStringLiteral("routeList"));
        QVERIFY(list);
        // A list widget paints on its viewport, so that is the widget to watch.
        auto *paints = new cPaintCounter(list->viewport());
        // -1 means that the project did not open, 0 that it opened before the first paint; both
        // fail the check below.
        int paintsAtOpening = -1;
        connect(
            w->projectManager(), &cProjectManager::projectOpened, w.get(), [&] { paintsAtOpening = paints->count; });
        QSignalSpy named(w->routeSelector(), &cRouteSelector::fileNameChanged);

        startup::showAndOpen(w.get(), file);
        QTRY_COMPARE_WITH_TIMEOUT(named.count(), 1, 20000);
        QCOMPARE(named.first().first().toString(), file);
        QCOMPARE(list->count(), 2);
        QVERIFY2(paintsAtOpening > 0, "the project opened before the window was painted");
        QVERIFY(!w->isModified());
    }

    void startupLinesReachTheLog()
    {
        auto w = newWindow();
        const QString dir = logger::cLogger::logDirectory(true);
        QString text;
        // Reads the log files afresh on each try, as the lines may reach the disk some time after
        // the window was built. `text` keeps the last reading for the check that follows.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QDir logs(dir);
                text.clear();
                for (const QString &name : logs.entryList({ QStringLiteral("*.log") }, QDir::Files)) {
                    QFile f(logs.filePath(name));
                    if (f.open(QIODevice::ReadOnly))
                        text += QString::fromLocal8Bit(f.readAll());
                }
                return text.contains(QStringLiteral("Current date:"));
            }(),
            20000);
        // The logged title carries the raw [*] placeholder. The expected text stops before the
        // build date, which differs from build to build.
        QVERIFY(text.contains(
            QStringLiteral("DEBUG  \"[*] Stopcaster 1.21\" application started, version: \"1.21.0.1\" , build date:")));
    }
};

int main(int argc, char *argv[])
{
    // The identity is set before the application object exists, the look and the translators after
    // it, since they act on that object. All three must come before qExec().
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    tst_mainwindow test;
    const int result = QTest::qExec(&test, argc, argv);
    // Qt does not take ownership of an installed translator, so the list keeps them until the last
    // case has compared its texts.
    qDeleteAll(translators);
    return result;
}
#include "tst_mainwindow.moc"
