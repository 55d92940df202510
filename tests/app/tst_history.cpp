/*
 * Drives the main window with simulated clicks and keys and checks its undo history, mostly by
 * comparing the bytes the project would save as. initTestCase() saves one project of three routes;
 * init() opens a copy of it in a new window, and cleanup() destroys that window. The largest test
 * takes its edits as functions, each with the place the window must show once the edit is undone.
 * Edits reach the stack from the event loop, so a test calls settled() before it relies on the
 * number of commands. main() installs the translations, because some titles and tooltips are
 * compared in Russian.
 */
#include "cgtfsdialog.h"
#include "cmainwindow.h"
#include "cmapviewer.h"
#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "crouteeditor.h"
#include "crouteselector.h"
#include "csoundselector.h"
#include "cstopeditor.h"
#include "cundostack.h"
#include "expanderwidget.h"
#include "gtfstesthelpers.h"
#include "routescript.h"
#include "soundtest.h"
#include "startup.h"
#include "testhelpers.h"
#include "tileserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using testhelpers::answerNextFileDialog;

namespace {

// Milliseconds. The waits end as soon as their condition holds, so a long limit costs time only
// when a test fails.
const int kWait = 20000;

// A list with a single event, so that its import adds one small route.
const char kEvtRoute[] = "<eventlist>\n  <name>Route 7</name>\n"
                         "  <event><name>Stop A</name>\n"
                         "    <zone shape=circle><radius>30</radius><point lat=55.75 lon=37.61 /></zone>\n"
                         "    <reaction logic=rise><play file=sounds/a.wav volume=1></play></reaction>\n"
                         "  </event>\n</eventlist>\n";

// Fills the numbers, texts and sounds of a stop, so that an undo which loses one of them shows in
// the saved bytes. makeStop("S2", sound, 37.62) has the full name "S2 full" and the text "S2
// text"; the latitude is the same for every stop.
cStop makeStop(const QString &name, const QString &sound, double lon)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.full_name = name + QStringLiteral(" full");
    stop.lon = lon;
    stop.lat = 55.75;
    stop.radius = 40;
    stop.has_course = true;
    stop.course_value = 90;
    stop.course_diff = 30;
    stop.sound = sound;
    // Five entries, of which only the first names a file.
    stop.other_sounds = QStringList { sound, QString(), QString(), QString(), QString() };
    stop.other_text = name + QStringLiteral(" text");
    return stop;
}

} // namespace

// Declared ahead because Edit takes a pointer to the class, whose own methods build Edits.
class tst_history;
// An edit made through the window's widgets, as a user makes it.
using Edit = std::function<void(tst_history *)>;
// Lets a test data column hold a function, as addColumn() and QFETCH need. It must stand outside
// any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(Edit)

class tst_history : public QObject
{
    Q_OBJECT

public:
    // Exists only from init() to cleanup(). Qt Test calls a _data function before init(), so the
    // window is null while the rows are built; an edit must reach it through its argument when it
    // runs, never capture it.
    std::unique_ptr<cMainWindow> m_w;

    // Files made here go away with the temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Finds a widget below the main window by type and object name. A missing one ends the whole
    // run with its name, so callers use the result without a null check. Widgets of dialogs and of
    // the map are looked up from those windows instead.
    template <typename T> T *find(const char *name) const
    {
        T *widget = m_w->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QListWidget *routeList() const { return find<QListWidget>("routeList"); }
    QListView *stopList() const { return find<QListView>("stopList"); }
    cUndoStack *stack() const { return m_w->undoStack(); }

    // The click goes to the viewport, since the items are drawn there and visualItemRect() is in
    // its coordinates. The row must exist.
    void selectRoute(int row)
    {
        QListWidget *list = routeList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    // Clicks the box where its mark is, as a user does.
    void tick(const char *name)
    {
        // In a box 20 pixels high this clicks at (10, 10). The centre, which is the default, may
        // lie beyond the label of a box that the layout has stretched, where a click does nothing.
        auto *box = find<QCheckBox>(name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    }

    // 0 is Main, 1 is Stops and 2 is Events.
    void showPage(int tab) { m_w->tabWidget()->setCurrentIndex(tab); }

    // The route's page, or its stop in a branch on the Stops page.
    void goTo(int route, int tab, int stop = -1, bool reverse = false)
    {
        // The order matters: the route decides what the pages show, and the branch decides what a
        // row of the stop list means. Without a stop the branch is left as it is.
        selectRoute(route);
        showPage(tab);
        if (stop < 0)
            return;
        // goTo(0, 1, 0, true) ends at R1, while the same call without `true` ends at S1.
        find<QSlider>("isReverse")->setValue(reverse ? 1 : 0);
        stopList()->setCurrentIndex(stopList()->model()->index(stop, 0));
    }

    // Types into the widget, replacing what it shows when asked.
    // Types `text` at the end of the field, as after a click behind its text,
    // or over the whole of it.
    void type(QWidget *widget, const QString &text, bool replace = false)
    {
        // End drops a selection and puts the cursor last, so " stop" typed into "S2" gives "S2
        // stop". With `replace` the selected text is overwritten by the first key, which number
        // fields need: a radius of 40 would otherwise keep its digits.
        widget->setFocus();
        if (replace)
            QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(widget, Qt::Key_End);
        // Sends one key at a time, so a single call changes the field several times and relies on
        // the stack to join the changes into one command.
        QTest::keyClicks(widget, text);
    }

    // Renames an item of a list in place, as F2 and typing do.
    void renameInPlace(QAbstractItemView *view, const QString &text)
    {
        // The view needs the focus for F2 to open an editor on its current item, so the caller
        // selects the item first.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        // The view makes this editor as a child of its viewport when editing starts; null means
        // that F2 opened nothing. The check leaves only this helper, but still fails the running
        // test.
        auto *editor = view->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        type(editor, text, true);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // `selector` is a position among the sound selectors of the page, in the order of its child
    // widgets. Adding or moving a selector on the page changes which one a number means.
    void clickSoundButton(int selector, const char *button, QWidget *page)
    {
        const QList<cSoundSelector *> selectors = page->findChildren<cSoundSelector *>();
        QTest::mouseClick(selectors.at(selector)->findChild<QToolButton *>(QLatin1String(button)), Qt::LeftButton);
    }

    // Actions of the import menu: 0 takes an event list, 1 a route script, 2 a transit feed.
    void importThrough(int action, const QString &file)
    {
        // The answer is queued first, because trigger() does not return until the file dialog is
        // closed.
        answerNextFileDialog(file);
        find<QPushButton>("importRouteBtn")->menu()->actions().at(action)->trigger();
    }

    // The list shows the project's routes, each by its name.
    bool listShowsTheRoutes() const
    {
        // Both name and identifier are compared, row by row, because the first and the third route
        // share an identifier and only the name tells them apart. The count goes first, so that
        // item() is never asked for a row it lacks.
        const QList<cRoute> &routes = m_w->projectManager()->project().routes;
        if (routeList()->count() != routes.size())
            return false;
        for (int row = 0; row < routes.size(); ++row) {
            const QListWidgetItem *item = routeList()->item(row);
            if (item->text() != routes.at(row).name || item->data(Qt::UserRole).toUuid() != routes.at(row).id)
                return false;
        }
        return true;
    }

    // Keys reach the window's shortcuts only while it is active.
    bool activate()
    {
        // Needed again after an edit that opened another window, or the next shortcut would not
        // arrive.
        m_w->activateWindow();
        return QTest::qWaitForWindowActive(m_w.get(), kWait);
    }

    // The bytes that saving the project now would write, without saving it.
    QByteArray savedBytes()
    {
        // A second manager saves a copy of the records, so the window's own project keeps its file
        // and its unsaved mark. The result is empty when the save fails. Each call overwrites the
        // same file, which is read back at once.
        cProjectManager copy;
        copy.document()->records() = m_w->projectManager()->project();
        const QString file = path(QStringLiteral("bytes.stcr"));
        if (!copy.saveProject(file))
            return QByteArray();
        return testhelpers::readFile(file);
    }

    // The key reaches the window from whatever has the focus.
    void press(const char *keys)
    {
        // A focused text field sees the key first, as it would for a user, so the tests also cover
        // fields that have an undo of their own. The window itself is the target when nothing has
        // the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_w.get();
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
    }

    // Edits are written from the event loop; waits until the stack holds
    // `commands` and nothing more is pending.
    bool settled(int commands)
    {
        // This wait ends at the first match, when a surplus command may still be on its way.
        // Handling the pending events and counting again catches it: an edit that pushes two
        // commands passes here with 1 and fails below with 2. Undone commands count too, as they
        // stay for redo.
        if (!QTest::qWaitFor([&]() { return stack()->count() == commands; }, kWait))
            return false;
        QCoreApplication::processEvents();
        return stack()->count() == commands;
    }

private:
    QTemporaryDir m_dir;
    TileServer m_tiles;
    // Written once and only copied from afterwards, so a test that saves its project does not
    // change what the next one opens.
    QString m_fixture;
    // The copy that the current test's window has open and may save over.
    QString m_projectFile;
    // A real tone that most stops of the fixture use.
    QString m_sound;

private slots:
    void initTestCase()
    {
        // Runs once, before the first test, and leaves the project file that init() copies.
        QVERIFY(m_dir.isValid());
        QVERIFY(m_tiles.start());
        m_sound = path(QStringLiteral("bell.wav"));
        QVERIFY(testhelpers::makeTone(m_sound, 0.2));
        // Empty on purpose of the tests: it is only chosen in file dialogs, and the project is
        // then compared, not the sound.
        QVERIFY(testhelpers::writeFile(path(QStringLiteral("chime.wav")), QByteArray()));

        cProjectManager pm;
        cRoute alpha;
        alpha.id = QUuid::createUuid();
        alpha.name = QStringLiteral("Alpha");
        alpha.short_name = QStringLiteral("A");
        // Gives the row that clears a base sound something to clear.
        alpha.base_sound.current = m_sound;
        alpha.base_text = cProjectManager::defaultBaseText();
        alpha.direct.first = QStringLiteral("From");
        alpha.direct.last = QStringLiteral("To");
        // Gives S1, S2 and S3 the longitudes 37.61, 37.62 and 37.63.
        for (int i = 1; i <= 3; ++i)
            alpha.direct.stops << makeStop(QStringLiteral("S%1").arg(i), m_sound, 37.6 + i / 100.0);
        alpha.reverse.stops << makeStop(QStringLiteral("R1"), m_sound, 37.7);
        cRoute beta;
        beta.id = QUuid::createUuid();
        beta.name = QStringLiteral("Beta");
        // Without sounds, so that the speech tests have stops to speak.
        beta.direct.stops << makeStop(QStringLiteral("B1"), QString(), 37.5)
                          << makeStop(QStringLiteral("B2"), QString(), 37.51);
        // A copy of the first route's script imported again: one identifier.
        cRoute copy = alpha;
        // The identifier stays Alpha's, so only the position tells the two routes apart. An undo
        // that looked a route up by identifier alone would change row 0 instead of row 2, which
        // the rows for this route would show.
        copy.name = QStringLiteral("Alpha again");
        copy.direct.stops = { makeStop(QStringLiteral("C1"), m_sound, 37.8) };
        copy.reverse.stops.clear();
        // This order fixes the row numbers used throughout: Alpha is 0, Beta 1 and the copy 2.
        pm.document()->records().routes << alpha << beta << copy;
        m_fixture = path(QStringLiteral("history.stcr"));
        QVERIFY(pm.saveProject(m_fixture));
    }

    void init()
    {
        // Done before the window is created, so that nothing an earlier test stored reaches it.
        QSettings().clear();
        m_tiles.serveMapWindow();

        // Every test opens the project as it was first saved.
        m_projectFile = path(QStringLiteral("opened.stcr"));
        // QFile::copy() does not overwrite, so the copy of the previous test has to go first. The
        // result is not checked, since the first test has nothing to remove.
        QFile::remove(m_projectFile);
        QVERIFY(QFile::copy(m_fixture, m_projectFile));
        m_w = std::make_unique<cMainWindow>();
        m_w->show();
        QVERIFY(activate());
        m_w->routeSelector()->openProjectFile(m_projectFile);
        // The starting point that the tests count from: three routes, no unsaved changes and an
        // empty stack, so settled(1) means exactly one edit.
        QCOMPARE(m_w->projectManager()->project().routes.size(), 3);
        QVERIFY(!m_w->isModified());
        QCOMPARE(stack()->count(), 0);
    }

    void cleanup()
    {
        // The number of queued dialog answers that were never used must be 0: a dialog that a test
        // expected but that did not come fails the test here.
        m_w.reset();
        QCOMPARE(testhelpers::cancelModalWaits(), 0);
    }

    // Each edit is one step back and forth: undone, the project saves as it
    // was, with the unsaved-changes mark gone, and the editors show the
    // route, the page and the stop of the edit; redone, it saves as edited.
    void everyEditUndoesAndRedoes_data()
    {
        // The columns after the edit tell where the window must stand once it is undone: the
        // current route's row, the page, the current stop's name and whether the reverse branch is
        // shown. An empty stop name skips the check of stop and branch.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("reverse");
        // For edits of the route list, which belong to no page; the page is then not checked.
        const int any = -1;
        const int main = 0;
        const int stops = 1;

        QTest::newRow("route renamed in the list") << Edit([](tst_history *t) {
            t->selectRoute(1);
            t->renameInPlace(t->routeList(), QStringLiteral("Beta renamed"));
        }) << 1 << any << QString() << false;
        // Undone, three rows are left, and the last of them, row 2, must be current.
        QTest::newRow("route added") << Edit([](tst_history *t) {
            QTest::mouseClick(t->find<QPushButton>("addRouteBtn"), Qt::LeftButton);
        }) << 2 << any << QString() << false;
        // The undo must put Beta back between the other two and select it again.
        QTest::newRow("route deleted") << Edit([](tst_history *t) {
            t->selectRoute(1);
            QTest::keyClick(t->routeList(), Qt::Key_Delete);
        }) << 1 << any << QString() << false;
        // The undo must bring the route back at row 2, although row 0 has the same identifier.
        QTest::newRow("second of two routes sharing an identifier deleted") << Edit([](tst_history *t) {
            t->selectRoute(2);
            QTest::keyClick(t->routeList(), Qt::Key_Delete);
        }) << 2 << any << QString() << false;
        QTest::newRow("event list imported") << Edit([](tst_history *t) {
            const QString file = t->path(QStringLiteral("r7.evt"));
            QVERIFY(testhelpers::writeFile(file, kEvtRoute));
            t->importThrough(0, file);
        }) << 2 << any << QString() << false;
        // Writes a route with routeToLua() and imports the result, so the test needs no script
        // text of its own.
        QTest::newRow("route script imported") << Edit([](tst_history *t) {
            cRoute route;
            route.id = QUuid::createUuid();
            route.name = QStringLiteral("From Lua");
            const QString file = t->path(QStringLiteral("route.lua"));
            QVERIFY(
                testhelpers::writeFile(file, (QStringLiteral("route =\n") + routeToLua(route, true)).toLocal8Bit()));
            t->importThrough(1, file);
        }) << 2 << any << QString() << false;
        QTest::newRow("transit feed imported") << Edit([](tst_history *t) {
            const QString feed = t->path(QStringLiteral("feed.zip"));
            QVERIFY(gtfstest::writeZip(feed, gtfstest::sampleFeed()));
            // Queued before the import, whose dialogs block until they are answered. Returning
            // false says that the window is not the dialog meant here.
            testhelpers::onNextModal([](QWidget *modal) {
                auto *dialog = qobject_cast<cGtfsDialog *>(modal);
                if (!dialog)
                    return false;
                // Two rows of the feed are chosen, and the import must still be a single command.
                for (int row = 0; row < 2; ++row)
                    testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->topLevelItem(row)->setSelected(true);
                testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
                return true;
            });
            t->importThrough(2, feed);
        }) << 2 << any << QString() << false;

        // Makes an edit that appends `text` to a field of Alpha's Main page. The captures are
        // copies, because the edit runs after this function has returned; `name` stays valid as it
        // points to a string literal.
        auto routeField = [](const char *name, const QString &text) {
            return Edit([=](tst_history *t) {
                t->goTo(0, 0);
                t->type(t->find<QLineEdit>(name), text);
            });
        };
        // "Alpha" becomes "Alpha line": five keys, one command.
        QTest::newRow("route name typed")
            << routeField("nameEdit", QStringLiteral(" line")) << 0 << main << QString() << false;
        QTest::newRow("short name typed")
            << routeField("shortNameEdit", QStringLiteral("12")) << 0 << main << QString() << false;
        QTest::newRow("base text typed") << routeField("lastEdit", QStringLiteral("!")) << 0 << main << QString()
                                         << false;
        // The Down key picks the next type, so the type of the route must not be the last in the
        // list.
        QTest::newRow("route type chosen") << Edit([](tst_history *t) {
            t->goTo(0, 0);
            auto *types = t->find<QComboBox>("typeSelector");
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);
        }) << 0 << main << QString() << false;
        QTest::newRow("play sound unchecked") << Edit([](tst_history *t) {
            t->goTo(0, 0);
            t->tick("playSound");
        }) << 0 << main << QString() << false;
        // Done on the third route, so that the Main page is tested with the shared identifier as
        // well.
        QTest::newRow("show text unchecked") << Edit([](tst_history *t) {
            t->goTo(2, 0);
            t->tick("showText");
        }) << 2 << main << QString() << false;
        QTest::newRow("base sound cleared") << Edit([](tst_history *t) {
            t->goTo(0, 0);
            t->clickSoundButton(0, "cDeleteButton", t->m_w->routeEditor());
        }) << 0 << main << QString() << false;
        QTest::newRow("base sound chosen") << Edit([](tst_history *t) {
            t->goTo(0, 0);
            answerNextFileDialog(t->path(QStringLiteral("chime.wav")));
            t->clickSoundButton(2, "cSelectButton", t->m_w->routeEditor());
        }) << 0 << main << QString() << false;

        // The added stop is gone after the undo, and S2, current before the click, must be current
        // again.
        QTest::newRow("stop added") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            QTest::mouseClick(t->find<QToolButton>("addStopBtn"), Qt::LeftButton);
        }) << 0 << stops << QStringLiteral("S2")
                                    << false;
        // Here the undo must bring S2 itself back and make it current.
        QTest::newRow("stop deleted") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            QTest::mouseClick(t->find<QToolButton>("deleteStopBtn"), Qt::LeftButton);
        }) << 0 << stops << QStringLiteral("S2")
                                      << false;
        // The order goes from S1, S2, S3 to S1, S3, S2 and back. The stop that was moved must be
        // current, not the row where it had been put.
        QTest::newRow("stop moved up") << Edit([](tst_history *t) {
            t->goTo(0, 1, 2);
            QTest::mouseClick(t->find<QToolButton>("upStopBtn"), Qt::LeftButton);
        }) << 0 << stops << QStringLiteral("S3")
                                       << false;
        // The same downwards: S2, S1, S3, and back with S1 current.
        QTest::newRow("stop moved down") << Edit([](tst_history *t) {
            t->goTo(0, 1, 0);
            QTest::mouseClick(t->find<QToolButton>("downStopBtn"), Qt::LeftButton);
        }) << 0 << stops << QStringLiteral("S1")
                                         << false;
        // The expected stop is the old name, because the place is checked after the undo.
        QTest::newRow("stop renamed in the list") << Edit([](tst_history *t) {
            t->goTo(0, 1, 2);
            t->renameInPlace(t->stopList(), QStringLiteral("Market"));
        }) << 0 << stops << QStringLiteral("S3") << false;

        // Makes an edit of S2 in the direct branch of Alpha. The field is looked up as a plain
        // QWidget, since both line edits and number boxes are typed into.
        auto stopField = [](const char *name, const QString &text, bool replace = false) {
            return Edit([=](tst_history *t) {
                t->goTo(0, 1, 1);
                t->type(t->find<QWidget>(name), text, replace);
            });
        };
        QTest::newRow("stop name typed") << stopField("stopNameEdit", QStringLiteral(" stop")) << 0 << stops
                                         << QStringLiteral("S2") << false;
        QTest::newRow("full name typed") << stopField("stopFullNameEdit", QStringLiteral("er")) << 0 << stops
                                         << QStringLiteral("S2") << false;
        QTest::newRow("longitude typed") << stopField("lonEdit", QStringLiteral("37.125"), true) << 0 << stops
                                         << QStringLiteral("S2") << false;
        QTest::newRow("latitude typed") << stopField("latEdit", QStringLiteral("1")) << 0 << stops
                                        << QStringLiteral("S2") << false;
        // The keys pass through 1 and 12 before 120, and these steps must not become commands of
        // their own.
        QTest::newRow("radius typed") << stopField("radiusEdit", QStringLiteral("120"), true) << 0 << stops
                                      << QStringLiteral("S2") << false;
        QTest::newRow("course typed") << stopField("courseEdit", QStringLiteral("45"), true) << 0 << stops
                                      << QStringLiteral("S2") << false;
        QTest::newRow("course tolerance typed")
            << stopField("diffEdit", QStringLiteral("15"), true) << 0 << stops << QStringLiteral("S2") << false;
        QTest::newRow("additional text typed")
            << stopField("otherTextEdit", QStringLiteral("!")) << 0 << stops << QStringLiteral("S2") << false;
        QTest::newRow("important stop checked") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            t->tick("isKeyStop");
        }) << 0 << stops << QStringLiteral("S2") << false;
        // The fixture's stops have a course, so this click takes it away.
        QTest::newRow("course unchecked") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            t->tick("courseEnabled");
        }) << 0 << stops << QStringLiteral("S2")
                                          << false;
        QTest::newRow("stop sound cleared") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            t->clickSoundButton(0, "cDeleteButton", t->m_w->stopEditor());
        }) << 0 << stops << QStringLiteral("S2")
                                            << false;
        QTest::newRow("other sound chosen") << Edit([](tst_history *t) {
            t->goTo(0, 1, 1);
            answerNextFileDialog(t->path(QStringLiteral("chime.wav")));
            t->clickSoundButton(3, "cSelectButton", t->m_w->stopEditor());
        }) << 0 << stops << QStringLiteral("S2")
                                            << false;
        // Checks that the undo also returns to the right branch: R1 is the only stop of the
        // reverse one.
        QTest::newRow("stop of the reverse branch renamed") << Edit([](tst_history *t) {
            t->goTo(0, 1, 0, true);
            t->type(t->find<QLineEdit>("stopNameEdit"), QStringLiteral("x"));
        }) << 0 << stops << QStringLiteral("R1") << true;
        // C1 exists only in the third route, so an undo that turned to Alpha would show another
        // stop.
        QTest::newRow("stop of the second route sharing an identifier") << Edit([](tst_history *t) {
            t->goTo(2, 1, 0);
            t->type(t->find<QLineEdit>("stopFullNameEdit"), QStringLiteral("x"));
        }) << 2 << stops << QStringLiteral("C1") << false;
        // These fields belong to the branch and not to the stop: "From" becomes "From end". The
        // expander that holds them is opened first, and S2 must still be current after the undo.
        auto alternateName = [](const char *name) {
            return Edit([=](tst_history *t) {
                t->goTo(0, 1, 1);
                t->find<ExpanderWidget>("expander")->setExpanded(true);
                t->type(t->find<QLineEdit>(name), QStringLiteral(" end"));
            });
        };
        QTest::newRow("alternate first stop name typed")
            << alternateName("alternateFirstNameEdit") << 0 << stops << QStringLiteral("S2") << false;
        QTest::newRow("alternate last stop name typed")
            << alternateName("alternateLastNameEdit") << 0 << stops << QStringLiteral("S2") << false;
        // The map is a window of its own, so the click waits until it is shown, and the main
        // window is made active again afterwards. The point is longitude, then latitude: S3 moves
        // from 37.63, 55.75 to 37.65, 55.76.
        QTest::newRow("place taken from the map") << Edit([](tst_history *t) {
            t->goTo(0, 1, 2);
            cMapViewer *map = t->m_w->stopEditor()->mapViewer();
            QTest::mouseClick(t->find<QToolButton>("mapBtn"), Qt::LeftButton);
            QVERIFY(QTest::qWaitForWindowExposed(map, kWait));
            map->setPosition(QPointF(37.65, 55.76), false);
            QTest::mouseClick(map->findChild<QPushButton *>(QStringLiteral("mapOkButton")), Qt::LeftButton);
            t->m_w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(t->m_w.get(), kWait));
        }) << 0 << stops << QStringLiteral("S3") << false;
        // B1 has no sound, and speaking its name gives it one. The command comes only when the
        // speech is made, which the wait in the test allows for.
        QTest::newRow("stop name spoken") << Edit([](tst_history *t) {
            t->goTo(1, 1, 0);
            QTest::mouseClick(t->find<QToolButton>("speakBtn"), Qt::LeftButton);
        }) << 1 << stops << QStringLiteral("B1")
                                          << false;
    }

    void everyEditUndoesAndRedoes()
    {
        QFETCH(Edit, edit);
        QFETCH(int, route);
        QFETCH(int, page);
        QFETCH(QString, stop);
        QFETCH(bool, reverse);
        // Taken before the edit, since the undo is judged against these bytes and not against the
        // fixture file.
        const QByteArray before = savedBytes();
        edit(this);
        QVERIFY(settled(1));
        // Back from the dialogs that some edits open.
        QVERIFY(activate());
        const QByteArray after = savedBytes();
        // Without this an edit that did nothing would pass the comparisons after the undo.
        QVERIFY(after != before);
        QVERIFY(m_w->isModified());

        // The second round shows that a redone edit can be undone again, and tries the other redo
        // key.
        for (int round = 0; round < 2; ++round) {
            // The user has turned to another route and page meanwhile.
            selectRoute(route == 0 ? 1 : 0);
            // No row of the data expects the Events page, so the return to the page of the edit is
            // always visible.
            showPage(2);
            // The key is pressed from a widget that is not a text field, so it can only mean the
            // project's history.
            routeList()->setFocus();
            press("Ctrl+Z");
            // Still one command: undone, it stays on the stack to be redone.
            QVERIFY(settled(1));
            QCOMPARE(savedBytes(), before);
            QVERIFY(!m_w->isModified());
            QVERIFY(listShowsTheRoutes());
            QCOMPARE(routeList()->currentRow(), route);
            if (page >= 0)
                QCOMPARE(m_w->tabWidget()->currentIndex(), page);
            if (!stop.isEmpty()) {
                // The slider, the list and the name field must agree on the stop, because each
                // could be left behind on its own.
                QCOMPARE(find<QSlider>("isReverse")->value(), reverse ? 1 : 0);
                QCOMPARE(stopList()->currentIndex().data().toString(), stop);
                QCOMPARE(find<QLineEdit>("stopNameEdit")->text(), stop);
            }
            // Ctrl+Y in the first round and Ctrl+Shift+Z in the second.
            press(round == 0 ? "Ctrl+Y" : "Ctrl+Shift+Z");
            QVERIFY(settled(1));
            QCOMPARE(savedBytes(), after);
            QVERIFY(m_w->isModified());
            QVERIFY(listShowsTheRoutes());
        }
    }

    // Keystrokes in one field make one edit, until another field is typed
    // in or a second passes without a key.
    void typingCoalesces()
    {
        // The stack reads this number in place of the time, so a slow machine cannot split the
        // typing: time passes only where the test adds to it.
        qint64 now = 0;
        stack()->setClock([&now]() { return now; });
        goTo(0, 1, 1);
        auto *name = find<QLineEdit>("stopNameEdit");
        auto *fullName = find<QLineEdit>("stopFullNameEdit");
        const QByteArray before = savedBytes();
        type(name, QStringLiteral("abc"));
        QVERIFY(settled(1));
        // Another field starts a command although no time has passed.
        type(fullName, QStringLiteral("de"));
        QVERIFY(settled(2));
        // Back in the first field, the key must not join the first command, since an edit of the
        // full name lies between them.
        type(name, QStringLiteral("f"));
        QVERIFY(settled(3));
        // One more than the pause, so the next key starts a new command by time alone.
        now += cUndoStack::kTypingPause + 1;
        // Typed directly and not through type(), so that no focus change or End key comes between
        // "f" and "g".
        QTest::keyClicks(name, QStringLiteral("g"));
        QVERIFY(settled(4));
        // The clock has not moved since "g", so "h" joins it and the count stays at 4.
        QTest::keyClicks(name, QStringLiteral("h"));
        QVERIFY(settled(4));
        QCOMPARE(name->text(), QStringLiteral("S2abcfgh"));

        // Four commands, taken back in order: "gh", "f", the "de" of the full name, then "abc".
        press("Ctrl+Z");
        QCOMPARE(name->text(), QStringLiteral("S2abcf"));
        press("Ctrl+Z");
        QCOMPARE(name->text(), QStringLiteral("S2abc"));
        press("Ctrl+Z");
        QCOMPARE(fullName->text(), QStringLiteral("S2 full"));
        press("Ctrl+Z");
        QCOMPARE(name->text(), QStringLiteral("S2"));
        QCOMPARE(savedBytes(), before);
        QVERIFY(!stack()->canUndo());
    }

    // Ctrl+Z in a text field of another window, the network settings dialog
    // that the map opens, undoes what was typed there, and the project's
    // history stays as it was.
    void undoKeyInAnotherWindowStaysThere()
    {
        goTo(0, 1, 1);
        type(find<QLineEdit>("stopNameEdit"), QStringLiteral("x"));
        QVERIFY(settled(1));
        const QByteArray edited = savedBytes();
        cMapViewer *map = m_w->stopEditor()->mapViewer();
        QTest::mouseClick(find<QToolButton>("mapBtn"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(map, kWait));

        // Filled in by the handler while the dialog is open, and compared after it is gone.
        QString typed;
        QString afterUndo;
        bool answered = false;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *host = modal->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
            if (!host)
                return false;
            modal->activateWindow();
            if (!QTest::qWaitForWindowActive(modal, kWait))
                return false;
            modal->findChild<QAbstractButton *>(QStringLiteral("customProxyRadioButton"))->click();
            host->setFocus();
            QTest::keyClick(host, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(host, QStringLiteral("proxy.lan"));
            typed = host->text();
            QTest::keySequence(host, QKeySequence(QStringLiteral("Ctrl+Z")));
            afterUndo = host->text();
            // Set only after the typing, so a handler that gave up early leaves it false.
            answered = true;
            // Cancelled, so that the typed host is not accepted.
            modal->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            return true;
        });
        // The first tool button of the map opens the network settings. The click returns only when
        // the dialog is closed, so the handler has run by then.
        map->findChild<QToolButton *>()->click();
        QVERIFY(answered);
        QCOMPARE(typed, QStringLiteral("proxy.lan"));
        // Only a difference is asked for, as a line edit may take back one key or the whole text.
        QVERIFY2(afterUndo != typed, qPrintable(afterUndo));
        QCOMPARE(stack()->count(), 1);
        // The index counts the commands in effect, so 1 of 1 means that nothing was undone.
        QCOMPARE(stack()->index(), 1);
        QCOMPARE(savedBytes(), edited);
        map->close();
    }

    // Undoing back to the saved project clears the mark, and then neither
    // closing nor a new project asks about unsaved changes; redone, both ask.
    void undoToTheSavedStateAsksNothing()
    {
        goTo(0, 0);
        // This edit is saved and the next is not, so the saved state lies in the middle of the
        // history, with a step on either side.
        type(find<QLineEdit>("nameEdit"), QStringLiteral("1"));
        QVERIFY(settled(1));
        QVERIFY(m_w->routeSelector()->findChild<QPushButton *>(QStringLiteral("saveProjectBtn")));
        QTest::mouseClick(find<QPushButton>("saveProjectBtn"), Qt::LeftButton);
        QVERIFY(!m_w->isModified());
        // Read from the file itself, to show that the undone project is the one on the disk.
        const QByteArray saved = testhelpers::readFile(m_projectFile);
        type(find<QLineEdit>("shortNameEdit"), QStringLiteral("2"));
        QVERIFY(settled(2));
        QVERIFY(m_w->isModified());
        QVERIFY(m_w->isWindowModified());

        press("Ctrl+Z");
        QVERIFY(!m_w->isModified());
        QVERIFY(!m_w->isWindowModified());
        QCOMPARE(savedBytes(), saved);
        bool asked = false;
        // This handler would answer whatever dialog came, so `asked` staying false proves that
        // none did. The unused answer is then the 1 that cancelModalWaits() returns, and taking it
        // away keeps cleanup() from failing.
        testhelpers::onNextModal([&](QWidget *modal) {
            asked = true;
            modal->close();
            return true;
        });
        QVERIFY(m_w->close());
        QVERIFY(!asked);
        QCOMPARE(testhelpers::cancelModalWaits(), 1);
        // Closing only hid the window, which the test still owns, and the keys need it shown.
        m_w->show();

        // One step further back is a change again.
        press("Ctrl+Z");
        // Nothing is in effect now, one step before the save. The next two keys go through the
        // saved state to the later edit, so the mark goes off and on again.
        QVERIFY(m_w->isModified());
        press("Ctrl+Y");
        QVERIFY(!m_w->isModified());
        press("Ctrl+Y");
        QVERIFY(m_w->isModified());
        QString title;
        // With "No" the window must stay open, so close() returns false.
        testhelpers::answerNextMessageBox(QMessageBox::No, nullptr, &title);
        QVERIFY(!m_w->close());
        QCOMPARE(title, QStringLiteral("Выйти?"));
        // Cancelled, the new project must not replace the three routes.
        testhelpers::answerUnsavedChanges(QMessageBox::Cancel);
        QTest::mouseClick(find<QPushButton>("newProjectBtn"), Qt::LeftButton);
        QCOMPARE(m_w->projectManager()->project().routes.size(), 3);
        QCOMPARE(testhelpers::cancelModalWaits(), 0);
    }

    // A new project and an opened one start a history of their own.
    void newAndOpenClearTheHistory_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("new project") << false;
        QTest::newRow("project opened") << true;
    }

    void newAndOpenClearTheHistory()
    {
        QFETCH(bool, open);
        // An unsaved edit, so that both ways have something to ask about and a history to clear.
        QTest::mouseClick(find<QPushButton>("addRouteBtn"), Qt::LeftButton);
        QVERIFY(settled(1));
        testhelpers::answerUnsavedChanges(QMessageBox::Discard);
        if (open) {
            // The second answer in the queue: the question about unsaved changes comes first, then
            // the file dialog.
            answerNextFileDialog(m_projectFile);
            QTest::mouseClick(find<QPushButton>("openProjectBtn"), Qt::LeftButton);
        } else {
            QTest::mouseClick(find<QPushButton>("newProjectBtn"), Qt::LeftButton);
        }
        QVERIFY(activate());
        QCOMPARE(stack()->count(), 0);
        QVERIFY(!stack()->undoAction()->isEnabled());
        // A new project is saved nowhere, so that even with nothing to undo
        // it stays marked.
        QCOMPARE(m_w->isModified(), !open);
        // Undoing the first edit returns to the starting state, which is clean for an opened
        // project and still marked for a new one.
        QTest::mouseClick(find<QPushButton>("addRouteBtn"), Qt::LeftButton);
        press("Ctrl+Z");
        QCOMPARE(m_w->isModified(), !open);
    }

    // The keys work from every page and from the route list; the buttons
    // beside the route commands name what they undo and redo.
    void undoFromEveryPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("fromList");
        QTest::newRow("Main") << 0 << false;
        QTest::newRow("Stops") << 1 << false;
        QTest::newRow("Events") << 2 << false;
        QTest::newRow("route list") << 1 << true;
    }

    void undoFromEveryPage()
    {
        QFETCH(int, page);
        QFETCH(bool, fromList);
        // Deletes the first of Beta's two stops, so the count tells an undone state (2) from a
        // redone one (1).
        goTo(1, 1, 0);
        QTest::mouseClick(find<QToolButton>("deleteStopBtn"), Qt::LeftButton);
        QVERIFY(settled(1));
        showPage(page);
        // The cast gives both branches of the choice one type.
        QWidget *target = fromList ? static_cast<QWidget *>(routeList()) : m_w->tabWidget()->currentWidget();
        target->setFocus();
        const QByteArray after = savedBytes();
        press("Ctrl+Z");
        QCOMPARE(m_w->projectManager()->project().routes.at(1).direct.stops.size(), 2);
        press("Ctrl+Shift+Z");
        QCOMPARE(savedBytes(), after);

        auto *undo = find<QToolButton>("undoBtn");
        auto *redo = find<QToolButton>("redoBtn");
        // The tooltip names the edit together with its key, in the language that main() installs.
        QCOMPARE(undo->toolTip(), QStringLiteral("Отменить удаление остановки (Ctrl+Z)"));
        // The edit was redone just before, so nothing is left to redo.
        QVERIFY(!redo->isEnabled());
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(m_w->projectManager()->project().routes.at(1).direct.stops.size(), 2);
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->toolTip(), QStringLiteral("Повторить удаление остановки (Ctrl+Shift+Z)"));
        QTest::mouseClick(redo, Qt::LeftButton);
        QCOMPARE(savedBytes(), after);
    }

    // Speaking the missing sounds of a route is one edit, however many
    // stops it gives a sound.
    // An edit made through the document by none of the windows (as a later
    // window, or a script, would make it) is shown at once by the route list,
    // the Main page and the Stops page.
    void windowsFollowEditsMadeElsewhere()
    {
        // S2 is made current, so that the editors have a stop to keep showing through the changes
        // below.
        goTo(0, 1, 1);
        cProjectDocument *document = m_w->projectManager()->document();
        // Passed together with the row, since an identifier alone does not tell Alpha from its
        // copy.
        const QUuid id = m_w->projectManager()->project().routes.at(0).id;

        cRoute fields = m_w->projectManager()->project().routes.at(0);
        fields.name = QStringLiteral("Alpha elsewhere");
        fields.short_name = QStringLiteral("AE");
        fields.direct.first = QStringLiteral("Elsewhere");
        QVERIFY(document->setRoute(id, 0, fields));
        QCOMPARE(routeList()->item(0)->text(), QStringLiteral("Alpha elsewhere"));
        QCOMPARE(find<QLineEdit>("nameEdit")->text(), QStringLiteral("Alpha elsewhere"));
        QCOMPARE(find<QLineEdit>("shortNameEdit")->text(), QStringLiteral("AE"));
        QCOMPARE(find<QLineEdit>("alternateFirstNameEdit")->text(), QStringLiteral("Elsewhere"));

        // Read again from the project, as the stop to change must be the present one.
        cStop stop = m_w->projectManager()->project().routes.at(0).direct.stops.at(1);
        stop.name = QStringLiteral("S2 elsewhere");
        stop.radius = 77;
        QVERIFY(document->setStop(id, 0, 0, 1, stop));
        QCOMPARE(stopList()->model()->index(1, 0).data().toString(), QStringLiteral("S2 elsewhere"));
        QCOMPARE(find<QLineEdit>("stopNameEdit")->text(), QStringLiteral("S2 elsewhere"));
        QCOMPARE(find<QSpinBox>("radiusEdit")->value(), 77);

        // The list becomes S0, S1, S2, S3. The current stop moves down a row, and the selection
        // must follow the stop, not the row.
        QVERIFY(document->insertStop(id, 0, 0, 0, makeStop(QStringLiteral("S0"), QString(), 37.59)));
        QCOMPARE(stopList()->model()->rowCount(), 4);
        QCOMPARE(stopList()->model()->index(0, 0).data().toString(), QStringLiteral("S0"));
        QCOMPARE(stopList()->currentIndex().data().toString(), QStringLiteral("S2 elsewhere"));
        // The last stop goes to the front: S3, S0, S1, S2. The current stop keeps its place in the
        // order and must stay selected.
        QVERIFY(document->moveStop(id, 0, 0, 3, 0));
        QCOMPARE(stopList()->model()->index(0, 0).data().toString(), QStringLiteral("S3"));
        QCOMPARE(stopList()->currentIndex().data().toString(), QStringLiteral("S2 elsewhere"));
        // The stop shown taken out: the list shows the next one, as when the
        // page deletes it.
        stopList()->setCurrentIndex(stopList()->model()->index(1, 0));
        // Takes out S0, which is selected at row 1, and S1 moves up into that row.
        QVERIFY(document->removeStop(id, 0, 0, 1));
        QCOMPARE(stopList()->model()->rowCount(), 3);
        QCOMPARE(stopList()->currentIndex().data().toString(), QStringLiteral("S1"));
        QCOMPARE(find<QLineEdit>("stopNameEdit")->text(), QStringLiteral("S1"));

        QVERIFY(document->removeRoutes(1, 1));
        QCOMPARE(routeList()->count(), 2);
        QVERIFY(listShowsTheRoutes());
        // A default route, so the list must also cope with an entry without a name.
        QVERIFY(document->insertRoutes(1, { cRoute() }));
        QCOMPARE(routeList()->count(), 3);
        QVERIFY(listShowsTheRoutes());
    }

    void speakingMissingSoundsIsOneEdit()
    {
        // Both of Beta's stops lack a sound, so the run has two to speak.
        goTo(1, 1, 0);
        const QByteArray before = savedBytes();
        auto *speak = find<QToolButton>("speakBtn");
        // Written as text because the button is held as a QToolButton, which has no such signal.
        // The spy must exist before the run starts, or it could miss the signal.
        QSignalSpy spoken(speak, SIGNAL(stopsSpoken(QList<QUuid>)));
        speak->menu()->findChild<QAction *>(QStringLiteral("speakMissingAction"))->trigger();
        QVERIFY(spoken.wait(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->findChildren<QProgressDialog *>().isEmpty(), kWait);
        QVERIFY(settled(1));
        QVERIFY(savedBytes() != before);
        // The run's summary is read and closed first.
        QPointer<QMessageBox> summary;
        // The assignment is part of the polled condition, so the pointer holds the box as soon as
        // it appears.
        QTRY_VERIFY_WITH_TIMEOUT((summary = m_w->findChild<QMessageBox *>(QStringLiteral("speechSummary"))), kWait);
        summary->close();
        // The QPointer becomes null when the box is deleted, so this waits for its end and not
        // just for it to be hidden.
        QTRY_VERIFY(summary.isNull());
        QVERIFY(activate());
        press("Ctrl+Z");
        QCOMPARE(savedBytes(), before);
    }
};

int main(int argc, char *argv[])
{
    // The spoken names are played; they go to a file, not to a sound card.
    if (!soundtest::installCaptureDevice())
        return 1;
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    // Created after the application and so destroyed before it, along with the tile server and the
    // temporary folder.
    tst_history test;
    const int result = QTest::qExec(&test, argc, argv);
    // Only after the tests, as the windows look their texts up in these translators.
    qDeleteAll(translators);
    return result;
}

#include "tst_history.moc"
