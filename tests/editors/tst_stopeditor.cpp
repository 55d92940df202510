/*
 * Drives the stop editor page with keys, clicks and pastes, and compares three views of the same
 * data: the stops in the project's records, the rows of the list and the contents of the editors.
 * For every test init() builds a project with one route, D1 to D3 one way and R1, R2 back, and a
 * page on it. The page stays empty until routeSelected(), and the editors until a row is current.
 * Text fields and boxes write back through the event loop, so tests call settle() before they read
 * a stop, and count stopChanged to catch stray writes.
 */
#include "cmapviewer.h"
#include "cprojectmanager.h"
#include "csoundselector.h"
#include "cstopeditor.h"
#include "dot.h"
#include "expanderwidget.h"
#include "geodesy.h"
#include "layer.h"
#include "mapcontrol.h"
#include "polygon.h"
#include "testhelpers.h"
#include "tests.h"
#include "tileserver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What a stop holds once all five selectors are empty and have been written back. QString treats
// null and empty texts as equal, so it makes no difference which of the two a selector returns.
const QStringList kFiveEmpty { QString(), QString(), QString(), QString(), QString() };

// Builds a stop with a fresh identifier and texts made from its name: D1 gets "D1 full" and
// "/sounds/D1.wav". The coordinates carry more digits than the fields show. 37.1234567891 appears
// as 37.123457, so an unwanted write-back changes the stored number and same() notices. The single
// other sound works the same way, because a write-back fills that list up to five entries.
cStop makeStop(const QString &name)
{
    cStop s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.full_name = name + QStringLiteral(" full");
    s.lon = 37.1234567891;
    s.lat = 55.9876543219;
    s.radius = 40;
    s.has_course = true;
    s.course_value = 90;
    s.course_diff = 30;
    s.sound = QStringLiteral("/sounds/") + name + QStringLiteral(".wav");
    s.other_sounds = QStringList { QStringLiteral("/sounds/o1.wav") };
    s.other_text = name + QStringLiteral(" text");
    return s;
}

// Compares the coordinates with ==, without tolerance, so that a coordinate rounded to its shown
// digits counts as a change. A field added to cStop has to be added here too, or the tests built
// on this function will not see it being altered.
bool same(const cStop &a, const cStop &b)
{
    return a.id == b.id && a.name == b.name && a.full_name == b.full_name && a.is_key_stop == b.is_key_stop
        && a.lon == b.lon && a.lat == b.lat && a.radius == b.radius && a.has_course == b.has_course
        && a.course_value == b.course_value && a.course_diff == b.course_diff && a.sound == b.sound
        && a.other_sounds == b.other_sounds && a.other_text == b.other_text;
}

// Reads the records and not the page. Tests hold the result against listTexts() to see that the
// list and the stored branch have the same stops in the same order.
QStringList names(const cBranch &branch)
{
    QStringList list;
    for (const cStop &s : branch.stops)
        list << s.name;
    return list;
}

// Identifiers in branch order. They show that the stops themselves were moved, which equal names
// alone would not prove.
QList<QUuid> ids(const cBranch &branch)
{
    QList<QUuid> list;
    for (const cStop &s : branch.stops)
        list << s.id;
    return list;
}

// Finds a named widget or layout at any depth below the page. The name and the type must both
// match, and a miss ends the whole run through qFatal, so callers use the result without testing
// it for null.
template <typename T> T *on(QWidget *page, const char *name)
{
    T *w = page->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Types `text` behind the text of a field, as after a click there.
void typeAtTheEnd(QLineEdit *edit, const QString &text)
{
    // The End key also drops a selection. Without it the text would go in wherever the cursor was
    // left, or replace what was selected.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, text);
}

// Replaces the whole text of a field by typing, as a user does.
// Puts `text` into the field as a paste puts it, whole, over what it shows.
void pasteOver(QWidget *page, const char *field, const QString &text)
{
    // A paste reaches the field as one change, where retype() makes one per accepted key. Values
    // such as 1e400 need this: typed key by key they are cut short on the way, so the infinite
    // number would not be offered to the field at all.
    auto *edit = on<QLineEdit>(page, field);
    edit->setFocus();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Selects the whole text and types over it, so the first key replaces the old text and each key
// the field accepts is a change of its own. An empty text has no key to send, so Backspace removes
// the selection as one single change.
void retype(QWidget *page, const char *field, const QString &text)
{
    auto *edit = on<QLineEdit>(page, field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// A change of one stop made on the page, and what the stop holds after it.
// Every write-back stores exactly five other sounds, so the expectations
// leave them out unless they are the point.
struct WriteBack
{
    const char *name;
    // Alters the second stop in the records before the page shows it. It may be null where the
    // stop from init() will do; edit and expect are called without a test and must be set.
    std::function<void(cStop &)> prepare;
    std::function<void(QWidget *page)> edit;
    // Receives a copy of the stop as it was before the edit, padded to five other sounds if the
    // row expects any write-back, and applies the change to it. An empty body says that the stop
    // keeps its values.
    std::function<void(cStop &expected)> expect;
    // Changes that the user makes, each one written back on its own.
    int edits;
    // Runs the row on a page made under a German locale, where the comma is the decimal sign and
    // the point separates groups.
    bool decimalComma = false;
};

// The number in each row counts accepted keys, not typed ones. "1,234.5" has seven keys, but the
// point is refused after a comma, so six changes leave 1,2345. "181" stops at 18 after two. In
// "1e4000" the 4 would exceed 180 and is refused; the rest spells 1e000, which is 1, after five.
// An accepted but unfinished text such as "-" still counts as a change, although the coordinate
// stays.
const WriteBack kWriteBacks[] = {
    { "radius 0 is shown as 1 and stored as 1", [](cStop &s) { s.radius = 0; },
        [](QWidget *page) { typeAtTheEnd(on<QLineEdit>(page, "stopFullNameEdit"), QStringLiteral("x")); },
        [](cStop &e) {
            // The radius box starts at 1, so it cannot show 0. Typing in another field writes the
            // whole page, and the 1 on display goes into the stop along with the new letter.
            e.radius = 1;
            e.full_name += QLatin1Char('x');
        },
        1 },
    { "seven other sounds are shown as five and stored as five",
        [](cStop &s) {
            // Seven entries for five selectors: the last two have nowhere to be shown, so the
            // write-back caused by typing in the other text drops /o/6.wav and /o/7.wav.
            s.other_sounds.clear();
            for (int i = 1; i <= 7; ++i)
                s.other_sounds << QStringLiteral("/o/%1.wav").arg(i);
        },
        [](QWidget *page) { typeAtTheEnd(on<QLineEdit>(page, "otherTextEdit"), QStringLiteral("x")); },
        [](cStop &e) {
            e.other_sounds = e.other_sounds.mid(0, 5);
            e.other_text += QLatin1Char('x');
        },
        1 },
    { "no other sounds are stored as five empty entries", [](cStop &s) { s.other_sounds.clear(); },
        [](QWidget *page) { QTest::mouseClick(on<QCheckBox>(page, "isKeyStop"), Qt::LeftButton, {}, QPoint(4, 4)); },
        [](cStop &e) {
            // Every selector contributes an entry even when it has no file, so an empty list comes
            // back with five empty texts after the check box is clicked.
            e.other_sounds = kFiveEmpty;
            e.is_key_stop = true;
        },
        1 },
    { "a coordinate with a point is stored as typed", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("-12.345678912")); },
        [](cStop &e) { e.lon = -12.345678912; }, 13 },
    { "a decimal comma of the locale is accepted", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("48,25")); }, [](cStop &e) { e.lat = 48.25; }, 5,
        true },
    { "a point is accepted beside the locale's comma", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("48.5")); }, [](cStop &e) { e.lat = 48.5; }, 4,
        true },
    { "a decimal comma is accepted in the C locale", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("37,6255")); }, [](cStop &e) { e.lon = 37.6255; },
        7 },
    { "a group separator is never taken", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("1,234.5")); }, [](cStop &e) { e.lon = 1.2345; },
        6 },
    { "a group separator of the locale is never taken", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("1.234,5")); }, [](cStop &e) { e.lat = 1.2345; }, 6,
        true },
    { "an exponent as the field shows one", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("5e-05")); }, [](cStop &e) { e.lat = 5e-05; }, 5 },
    { "a number too large is refused while typing", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("1e4000")); }, [](cStop &e) { e.lon = 1; }, 5 },
    // A number beyond what a double holds reads as infinite: it leaves the
    // stop and its history as they were.
    { "an infinite longitude is refused", nullptr, [](QWidget *page) { pasteOver(page, "lonEdit", "1e400"); },
        [](cStop &) {}, 0 },
    { "an infinite latitude is refused", nullptr, [](QWidget *page) { pasteOver(page, "latEdit", "-1e400"); },
        [](cStop &) {}, 0 },
    { "a longitude beyond 180 is refused while typing", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("181")); }, [](cStop &e) { e.lon = 18; }, 2 },
    { "a longitude of -180 is taken", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("-180.5")); }, [](cStop &e) { e.lon = -180; }, 5 },
    { "a latitude beyond -90 is refused while typing", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("-91")); }, [](cStop &e) { e.lat = -9; }, 2 },
    { "a latitude of 90 is taken", nullptr,
        [](QWidget *page) { retype(page, "latEdit", QStringLiteral("90")); }, [](cStop &e) { e.lat = 90; }, 2 },
    { "an unfinished number leaves the coordinate", nullptr,
        [](QWidget *page) { retype(page, "lonEdit", QStringLiteral("-")); }, [](cStop &) {}, 1 },
    { "an emptied field leaves the coordinate", nullptr, [](QWidget *page) { retype(page, "latEdit", QString()); },
        [](cStop &) {}, 1 },
    { "letters are refused while typing", nullptr,
        [](QWidget *page) { QTest::keyClicks(on<QLineEdit>(page, "lonEdit"), QStringLiteral("ab")); }, [](cStop &) {},
        0 },
    { "unchecking the course keeps its values", [](cStop &s) { s.has_course = true; },
        [](QWidget *page) {
            // The point lies near the top left corner, where the box itself is drawn. A click in
            // the middle could miss the part of a stretched check box that reacts to the mouse.
            QTest::mouseClick(on<QCheckBox>(page, "courseEnabled"), Qt::LeftButton, {}, QPoint(4, 4));
        },
        [](cStop &e) { e.has_course = false; }, 1 },
    { "typing a radius", nullptr,
        [](QWidget *page) {
            // The box passes on each value reached while typing: 1, 12 and 120. That makes three
            // changes, of which the last one counts.
            auto *radius = on<QSpinBox>(page, "radiusEdit");
            radius->setFocus();
            radius->selectAll();
            QTest::keyClicks(radius, QStringLiteral("120"));
        },
        [](cStop &e) { e.radius = 120; }, 3 },
};

} // namespace

// Each private slot below initTestCase(), init() and cleanup() is a test, apart from those ending
// in _data, which supply rows. The tests share no project or page, since init() makes new ones
// before each test and before each data row; the tile server is the part that lives through the
// whole run.
class tst_stopeditor : public QObject
{
    Q_OBJECT

private:
    TileServer m_tiles;
    QTemporaryDir m_dir;
    // Declared before m_page, which is given a plain pointer to it. Members are destroyed in
    // reverse order, so the page goes first here just as it does in cleanup().
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cStopEditor> m_page;
    // Kept as an identifier and not as a pointer, so that route() finds the record again even
    // after the list of routes has changed.
    QUuid m_route;

    template <typename T> T *child(const char *name) const { return on<T>(m_page.get(), name); }

    QListView *list() const { return child<QListView>("stopList"); }
    // Asked for on each call, so that it stays right after a test has put a new page into m_page
    // or the page has given its list another model.
    QStandardItemModel *model() const { return qobject_cast<QStandardItemModel *>(list()->model()); }
    // Looks the route up in the project's records, whatever the page is showing. The route must
    // still be there: the result is used without a null test. The reference serves to read what
    // was stored and also to change stops behind the page's back, after which routeSelected() has
    // to be called to show them.
    cRoute &route() const { return *findRoute(m_pm->document()->records(), m_route); }
    cBranch &direct() const { return route().direct; }

    // The selectors are reached by their place in the grid, row 0 to 4 in column 0. Null means
    // that the cell holds no selector; form() checks for this once, and page() and other tests
    // then rely on it.
    cSoundSelector *otherSound(int row) const
    {
        QLayoutItem *item = child<QGridLayout>("otherSoundsLayout")->itemAtPosition(row, 0);
        return item ? qobject_cast<cSoundSelector *>(item->widget()) : nullptr;
    }
    // Takes the first item of its layout, so a widget put in front of the selector would make this
    // return null.
    cSoundSelector *stopSound() const
    {
        QLayoutItem *item = child<QHBoxLayout>("baseSoundLayout")->itemAt(0);
        return item ? qobject_cast<cSoundSelector *>(item->widget()) : nullptr;
    }

    // The texts as the list shows them, taken from its model, so a test can catch a list that no
    // longer agrees with the records.
    QStringList listTexts() const
    {
        QStringList texts;
        for (int row = 0; row < model()->rowCount(); ++row)
            texts << model()->index(row, 0).data().toString();
        return texts;
    }

    // Clicks the centre of the row as it lies on the screen, so the page learns of the new current
    // stop the way it does from a user. The click goes to the viewport, because that is the widget
    // of an item view that receives the mouse and whose coordinates visualRect() uses.
    void clickRow(int row)
    {
        const QRect rect = list()->visualRect(model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Value 0 is the direct branch and 1 the reverse one. Home and End move the slider to its two
    // ends, which works from either position and does nothing when it is already there.
    void showBranch(int value)
    {
        auto *slider = child<QSlider>("isReverse");
        QTest::keyClick(slider, value ? Qt::Key_End : Qt::Key_Home);
        QCOMPARE(slider->value(), value);
    }

    // Runs the write-backs that the editors queued.
    static void settle() { QCoreApplication::processEvents(); }

    // What the editors show, in the stop's terms.
    cStop page() const
    {
        cStop s;
        s.name = child<QLineEdit>("stopNameEdit")->text();
        s.full_name = child<QLineEdit>("stopFullNameEdit")->text();
        s.is_key_stop = child<QCheckBox>("isKeyStop")->isChecked();
        s.lon = child<QLineEdit>("lonEdit")->text().toDouble();
        s.lat = child<QLineEdit>("latEdit")->text().toDouble();
        s.radius = child<QSpinBox>("radiusEdit")->value();
        s.has_course = child<QCheckBox>("courseEnabled")->isChecked();
        s.course_value = child<QSpinBox>("courseEdit")->value();
        s.course_diff = child<QSpinBox>("diffEdit")->value();
        s.sound = stopSound()->soundFile();
        s.other_sounds.clear();
        for (int i = 0; i < 5; ++i)
            s.other_sounds << otherSound(i)->soundFile();
        s.other_text = child<QLineEdit>("otherTextEdit")->text();
        return s;
    }

    // Tells whether the editors show no stop. The line edits are tested as text, because page()
    // turns an empty coordinate into 0, which is also a valid one. The spin boxes hold a number at
    // all times, so their values say nothing; the disabled course box stands in for them, and
    // editorsOnlyWhereAStopIs() looks at what they paint.
    bool editorsEmpty() const
    {
        for (const char *edit : { "stopNameEdit", "stopFullNameEdit", "lonEdit", "latEdit", "otherTextEdit" })
            if (!child<QLineEdit>(edit)->text().isEmpty())
                return false;
        const cStop shown = page();
        return !shown.is_key_stop && !shown.has_course && shown.sound.isEmpty()
            && shown.other_sounds.join(QString()).isEmpty() && !child<QSpinBox>("courseEdit")->isEnabled();
    }

    tilemap::MapControl *map() const { return m_page->mapViewer()->findChild<tilemap::MapControl *>(); }

private slots:
    // Runs once, before the first init(). The server has to be up before a map window asks for its
    // tiles.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_tiles.start());
    }

    void init()
    {
        // Settings stored by an earlier test have to go before the page is made, since a new page
        // may take its layout from what the last one left behind.
        QSettings().clear();
        m_tiles.serveMapWindow();

        m_pm = std::make_unique<cProjectManager>();
        cRoute r;
        r.id = QUuid::createUuid();
        r.name = QStringLiteral("Route");
        r.direct.first = QStringLiteral("Direct first");
        r.direct.last = QStringLiteral("Direct last");
        r.reverse.first = QStringLiteral("Reverse first");
        r.reverse.last = QStringLiteral("Reverse last");
        r.direct.stops << makeStop(QStringLiteral("D1")) << makeStop(QStringLiteral("D2"))
                       << makeStop(QStringLiteral("D3"));
        // D2 differs from its neighbours in radius, course and tolerance, and has no course. Going
        // from D1 to D2 therefore changes all these boxes, which would show up as a write-back if
        // the page took its own updates for edits.
        r.direct.stops[1].radius = 70;
        r.direct.stops[1].has_course = false;
        r.direct.stops[1].course_value = 200;
        r.direct.stops[1].course_diff = 45;
        r.reverse.stops << makeStop(QStringLiteral("R1")) << makeStop(QStringLiteral("R2"));
        m_pm->document()->records().routes << r;
        // The records hold their own copy of the route, so from here on it is reached by its
        // identifier through route().
        m_route = r.id;
        m_page = std::make_unique<cStopEditor>(m_pm.get());
        m_page->resize(900, 600);
        m_page->show();
        // Clicks rely on the positions of rows and widgets, which are settled once the window has
        // been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanup()
    {
        // The page works with the manager through a plain pointer, so it has to be destroyed
        // first. The locale is put back for the rows of writeBack() that switch it; otherwise
        // later tests would get pages that show and read decimal commas.
        m_page.reset();
        m_pm.reset();
        QLocale::setDefault(QLocale::c());
    }

    void form()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("cStopEditor"));
        auto *slider = child<QSlider>("isReverse");
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 1);
        QCOMPARE(slider->pageStep(), 1);
        struct Box
        {
            const char *name;
            int min, max, value;
        };
        // The ranges matter beyond this test: a stored value outside them is changed by the next
        // write-back, as the radius of 0 in kWriteBacks shows. The values are those of a page that
        // has not shown a stop yet.
        for (const Box &box :
            { Box { "radiusEdit", 1, 65535, 25 }, Box { "courseEdit", 0, 360, 0 }, Box { "diffEdit", 1, 360, 20 } }) {
            auto *spin = child<QSpinBox>(box.name);
            QCOMPARE(spin->minimum(), box.min);
            QCOMPARE(spin->maximum(), box.max);
            QCOMPARE(spin->value(), box.value);
            // Comparing with a QByteArray compares the characters. Two plain char pointers would
            // be compared by address.
            QCOMPARE(spin->suffix(), QString::fromLatin1(box.name == QByteArray("radiusEdit") ? " m" : " deg"));
        }
        QCOMPARE(child<QGridLayout>("propertiesGrid")->horizontalSpacing(), 15);
        QCOMPARE(child<QGridLayout>("centerLayout")->spacing(), 5);
        QCOMPARE(child<QSplitter>("stopSplitter")->handleWidth(), 15);
        QCOMPARE(child<QVBoxLayout>("listLayout")->spacing(), 10);
        QCOMPARE(child<QHBoxLayout>("stopButtonsLayout")->spacing(), 0);
        QCOMPARE(child<QVBoxLayout>("otherTextLayout")->spacing(), 4);
        QCOMPARE(child<QWidget>("expanderWidget")->minimumHeight(), 10);
        QCOMPARE(child<QCheckBox>("isKeyStop")->toolTip(), QStringLiteral("If checked this stop is important"));
        for (const char *button : { "addStopBtn", "deleteStopBtn", "upStopBtn", "downStopBtn" })
            QVERIFY(!child<QToolButton>(button)->toolTip().isEmpty());
        QCOMPARE(child<QToolButton>("mapBtn")->toolTip(), QStringLiteral("From map"));
        QCOMPARE(child<QToolButton>("dbBtn")->toolTip(), QStringLiteral("From database"));
        QVERIFY(!child<QToolButton>("dbBtn")->isEnabled());
        QCOMPARE(list()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list()->contextMenuPolicy(), Qt::CustomContextMenu);
        for (int row = 0; row < 5; ++row)
            QVERIFY(otherSound(row));
        QVERIFY(stopSound());

        auto *expander = child<ExpanderWidget>("expander");
        QVERIFY(!expander->isExpanded());
        QCOMPARE(expander->expanderTitle(), QStringLiteral("Extended branch settings"));
        QCOMPARE(expander->widget(0)->objectName(), QStringLiteral("internalExpanderWidget"));

        // A hidden window of its own, until a stop asks for it.
        cMapViewer *viewer = m_page->mapViewer();
        // The viewer has the page as its parent and still is a window of its own, so it is
        // destroyed together with the page.
        QVERIFY(viewer->isWindow());
        QVERIFY(!viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map"));
        QCOMPARE(viewer->parent(), m_page.get());

        // Nothing is shown before a route is selected; the course is off.
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(editorsEmpty());
    }

    void selectingShowsBranchesAndStops()
    {
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        m_page->routeSelected(m_route);
        QCOMPARE(listTexts(), (QStringList { "D1", "D2", "D3" }));
        const QModelIndex first = model()->index(0, 0);
        // The row carries the identifier of its stop beside the name, which links the two even
        // when names repeat. The flags allow selecting and renaming a row but not dragging it, so
        // the order changes through the buttons.
        QCOMPARE(first.data(Qt::UserRole).value<QUuid>(), direct().stops.at(0).id);
        QCOMPARE(model()->flags(first), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        QVERIFY(editorsEmpty());
        QCOMPARE(child<QLineEdit>("alternateFirstNameEdit")->text(), QStringLiteral("Direct first"));
        QCOMPARE(child<QLineEdit>("alternateLastNameEdit")->text(), QStringLiteral("Direct last"));

        // D2 is shown first, so that what the editors hold for D1 afterwards must have been set
        // for D1 and cannot be left from the start.
        clickRow(1);
        QCOMPARE(page().name, QStringLiteral("D2"));
        clickRow(0);
        settle();
        cStop shown = page();
        // page() leaves the identifier out, so it is copied to let same() compare the rest. The
        // expected stop is brought to what the page can show: eight significant digits,
        // 37.1234567891 becoming 37.123457, and one sound followed by four empty entries.
        shown.id = direct().stops.at(0).id;
        cStop expected = direct().stops.at(0);
        expected.lon = QString::number(expected.lon, 'g', 8).toDouble();
        expected.lat = QString::number(expected.lat, 'g', 8).toDouble();
        expected.other_sounds << QString() << QString() << QString() << QString();
        QVERIFY(same(shown, expected));
        QCOMPARE(child<QLineEdit>("lonEdit")->text(), QStringLiteral("37.123457"));
        QVERIFY(!child<QToolButton>("upStopBtn")->isEnabled());
        QVERIFY(child<QToolButton>("downStopBtn")->isEnabled());

        showBranch(1);
        QCOMPARE(listTexts(), (QStringList { "R1", "R2" }));
        QCOMPARE(child<QLineEdit>("alternateFirstNameEdit")->text(), QStringLiteral("Reverse first"));
        QVERIFY(editorsEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // Showing stops whose radius and course differ from those shown before
    // writes nothing back: not even the rounded coordinates.
    void showingWritesNothing()
    {
        // A copy taken before the route is shown. The comparison at the end is exact, so a single
        // write-back from the fields would be found through the digits it cuts off.
        const cBranch before = direct();
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        m_page->routeSelected(m_route);
        // Goes down and up again, so each stop is entered from a neighbour with other values, and
        // lets queued writes run after every step. The Down key then does the same without the
        // mouse.
        for (int row : { 0, 1, 2, 1, 0 }) {
            clickRow(row);
            settle();
        }
        QTest::keyClick(list(), Qt::Key_Down);
        settle();
        QCOMPARE(page().name, QStringLiteral("D2"));
        QCOMPARE(child<QSpinBox>("radiusEdit")->value(), 70);
        QVERIFY(!child<QSpinBox>("courseEdit")->isEnabled());
        QCOMPARE(changed.count(), 0);
        for (int i = 0; i < before.stops.size(); ++i)
            QVERIFY(same(direct().stops.at(i), before.stops.at(i)));
    }

    void writeBack_data()
    {
        QTest::addColumn<int>("row");
        // Only the index goes into the data column; writeBack() takes the functions from the table
        // with it.
        for (int i = 0; i < int(sizeof(kWriteBacks) / sizeof(kWriteBacks[0])); ++i)
            QTest::newRow(kWriteBacks[i].name) << i;
    }

    // Each edit writes the page into the stop shown, once, after the event
    // loop has run; the other stops stay as they were.
    void writeBack()
    {
        QFETCH(int, row);
        const WriteBack &wb = kWriteBacks[row];
        if (wb.decimalComma) {
            // The locale has to be set before the new page is built. Setting it later would leave
            // the validators of the coordinate fields with the old decimal sign.
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            // The validator takes the locale when it is made.
            m_page = std::make_unique<cStopEditor>(m_pm.get());
            m_page->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        }
        if (wb.prepare)
            wb.prepare(direct().stops[1]);
        // Copied after prepare has run and before the page sees the stop, so it holds values the
        // page cannot show, such as a radius of 0. The check after settle() proves that showing
        // the stop did not correct it.
        const cStop before = direct().stops.at(1);
        const cStop other = direct().stops.at(0);
        m_page->routeSelected(m_route);
        clickRow(1);
        settle();
        QCOMPARE(direct().stops.at(1).radius, before.radius);

        // Created after the stop has been shown, so that it counts the signals of the edit alone.
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        wb.edit(m_page.get());
        cStop expected = before;
        // A write-back pads the other sounds to five. A row without one has to leave the list at
        // its single entry, so its expectation is not padded.
        if (wb.edits > 0) {
            while (expected.other_sounds.size() < 5)
                expected.other_sounds << QString();
        }
        wb.expect(expected);
        // The first check waits until the expected number has arrived; the second, after another
        // turn of the event loop, finds signals beyond it. For rows that expect 0 the first passes
        // at once and the second does the work.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), wb.edits, 10000);
        settle();
        QCOMPARE(changed.count(), wb.edits);
        for (const QList<QVariant> &signal : changed)
            QCOMPARE(signal.at(0).toUuid(), before.id);
        const cStop &after = direct().stops.at(1);
        // QCOMPARE allows a tiny relative difference between doubles and prints both values on
        // failure. The call of same() that follows is exact and covers the remaining fields.
        QCOMPARE(after.lon, expected.lon);
        QCOMPARE(after.lat, expected.lat);
        QCOMPARE(after.radius, expected.radius);
        QCOMPARE(after.other_sounds, expected.other_sounds);
        QVERIFY(same(after, expected));
        QVERIFY(same(direct().stops.at(0), other));

        // Once the user has left the field, it shows what the stop holds.
        child<QLineEdit>("otherTextEdit")->setFocus();
        QTRY_VERIFY(child<QLineEdit>("otherTextEdit")->hasFocus());
        for (const char *field : { "lonEdit", "latEdit" }) {
            QString shown = child<QLineEdit>(field)->text();
            shown.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double value = shown.toDouble(&ok);
            QVERIFY2(ok, field);
            const double stored = qstrcmp(field, "lonEdit") == 0 ? after.lon : after.lat;
            QCOMPARE(QString::number(value, 'g', 8), QString::number(stored, 'g', 8));
        }
        QCOMPARE(changed.count(), wb.edits);
    }

    void courseCheckBoxEnablesItsSpinBoxes()
    {
        m_page->routeSelected(m_route);
        clickRow(0);
        auto *box = child<QCheckBox>("courseEnabled");
        QVERIFY(child<QSpinBox>("diffEdit")->isEnabled());
        // The boxes follow the check box at once, without the event loop. Both clicks are written
        // back in the settle() below, and the course of 90 has to survive being switched off and
        // on.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!child<QSpinBox>("courseEdit")->isEnabled());
        QVERIFY(!child<QSpinBox>("diffEdit")->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        QVERIFY(child<QSpinBox>("courseEdit")->isEnabled());
        QVERIFY(direct().stops.at(0).has_course);
        QCOMPARE(direct().stops.at(0).course_value, 90);
    }

    // However small the page, the coordinate fields show a longitude of
    // three whole digits from its first character to its last.
    void coordinateShownWhole()
    {
        // With eight significant digits these become -179.12346 and -89.123457, ten characters
        // each, which is the length asked for below. It makes sure that the width is tested with a
        // full text and not with a shortened one.
        direct().stops[0].lon = -179.123456789;
        direct().stops[0].lat = -89.123456789;
        m_page->resize(200, 200);
        m_page->routeSelected(m_route);
        clickRow(0);
        for (const char *name : { "lonEdit", "latEdit" }) {
            auto *edit = child<QLineEdit>(name);
            QVERIFY2(edit->text().size() >= 10, qPrintable(edit->text()));
            QVERIFY2(testhelpers::showsTextWhole(edit), name);
        }
    }

    // A name longer than its field shows from its start, where it is read.
    void longNameShownFromItsStart()
    {
        direct().stops[0].name = QStringLiteral("Riverside Hospital, the main entrance on Embankment Street, "
                                                "opposite the old tram depot");
        m_page->resize(600, 500);
        m_page->routeSelected(m_route);
        clickRow(0);
        auto *name = child<QLineEdit>("stopNameEdit");
        // Makes sure that the name really is wider than the field; otherwise its start would be
        // visible anyway and the next check would prove nothing.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) > name->width());
        QVERIFY(testhelpers::showsTextStart(name));
    }

    // The sound selectors write at once, without the event loop.
    void clearingTheStopSoundStoresAtOnce()
    {
        m_page->routeSelected(m_route);
        clickRow(2);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        // The button is looked up inside its selector, since all the selectors use the same object
        // names and a search from the page could return another one. There is no settle() before
        // the checks, which is what makes them test the immediate write.
        stopSound()->findChild<QToolButton *>(QStringLiteral("cDeleteButton"))->click();
        QVERIFY(direct().stops.at(2).sound.isEmpty());
        QCOMPARE(changed.count(), 1);
        otherSound(0)->findChild<QToolButton *>(QStringLiteral("cDeleteButton"))->click();
        QCOMPARE(direct().stops.at(2).other_sounds, kFiveEmpty);
    }

    // Typing in the middle of a name keeps the cursor where the user types,
    // although the name travels to the list and back.
    void typingKeepsTheCursor()
    {
        m_page->routeSelected(m_route);
        clickRow(0);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        auto *edit = child<QLineEdit>("stopNameEdit");
        edit->setFocus();
        // The cursor stands between D and 1, so the three letters give Dabc1 and leave it at 4.
        // Each key is followed by settle(), so the name makes its whole round trip before the next
        // letter arrives; a field that was simply filled again would send the cursor to the end.
        edit->setCursorPosition(1);
        for (const QChar c : QStringLiteral("abc")) {
            QTest::keyClick(edit, c.toLatin1());
            settle();
        }
        QCOMPARE(edit->text(), QStringLiteral("Dabc1"));
        QCOMPARE(edit->cursorPosition(), 4);
        QCOMPARE(direct().stops.at(0).name, QStringLiteral("Dabc1"));
        QCOMPARE(listTexts().first(), QStringLiteral("Dabc1"));
        // A lower bound, since a letter may be reported more than once on its way through the list
        // and back.
        QVERIFY(changed.count() >= 3);
    }

    void namingWalk()
    {
        // Emptied in the records before the route is shown, so the names start from an unused "New
        // stop".
        m_pm->document()->records().routes[0].reverse.stops.clear();
        m_page->routeSelected(m_route);
        showBranch(1);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        auto *add = child<QToolButton>("addStopBtn");
        for (int i = 0; i < 3; ++i)
            add->click();
        QCOMPARE(listTexts(), (QStringList { "New stop", "New stop 1", "New stop 2" }));
        QCOMPARE(names(route().reverse), listTexts());
        QCOMPARE(names(direct()), (QStringList { "D1", "D2", "D3" }));
        QCOMPARE(list()->currentIndex().row(), 2);
        QCOMPARE(page().name, QStringLiteral("New stop 2"));
        // Every stop added marks the project changed.
        QCOMPARE(changed.count(), 3);
        // A set drops duplicates, so a size of 3 means three different identifiers. None may be
        // the null one, which stands for no stop.
        QSet<QUuid> distinct;
        for (const cStop &s : route().reverse.stops)
            distinct << s.id;
        QCOMPARE(distinct.size(), 3);
        QVERIFY(!distinct.contains(QUuid()));

        // Changes the model the way a rename in the list does. With the first stop now called
        // Market, "New stop" is free again and is taken before a number is tried, although 1 and 2
        // are still in use.
        model()->item(0)->setText(QStringLiteral("Market"));
        add->click();
        QCOMPARE(listTexts().last(), QStringLiteral("New stop"));
        QCOMPARE(names(route().reverse), listTexts());
    }

    void newStopTakesTheMapPosition()
    {
        m_page->routeSelected(m_route);
        // Without a marker: the remembered position.
        child<QToolButton>("addStopBtn")->click();
        QCOMPARE(direct().stops.last().lon, 37.33437);
        QCOMPARE(direct().stops.last().lat, 55.50882);
        // A stop as its own constructor leaves it, so the expectation follows the default radius
        // wherever that is set.
        const cStop defaults;
        QCOMPARE(direct().stops.last().radius, defaults.radius);
        // With one: the marker's position.
        m_page->mapViewer()->setPosition(QPointF(30.5, 50.25), true);
        child<QToolButton>("addStopBtn")->click();
        QCOMPARE(direct().stops.last().lon, 30.5);
        QCOMPARE(direct().stops.last().lat, 50.25);
    }

    void deleteStops()
    {
        m_page->routeSelected(m_route);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        // Nothing current: nothing to delete.
        child<QToolButton>("deleteStopBtn")->click();
        QCOMPARE(direct().stops.size(), 3);
        QCOMPARE(changed.count(), 0);

        // Noted before the deletion, because the signal names a stop that can no longer be looked
        // up afterwards.
        const QUuid middle = direct().stops.at(1).id;
        clickRow(1);
        child<QToolButton>("deleteStopBtn")->click();
        QCOMPARE(names(direct()), (QStringList { "D1", "D3" }));
        QCOMPARE(listTexts(), names(direct()));
        // Whichever neighbour becomes current after the deletion, the editors have to show that
        // one.
        QCOMPARE(page().name, listTexts().at(list()->currentIndex().row()));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUuid(), middle);

        // The only stop of a branch.
        showBranch(1);
        // Taken out of the records directly, so the page has to be told by routeSelected(). That
        // goes back to the direct branch, hence the second showBranch(1).
        m_pm->document()->records().routes[0].reverse.stops.removeLast();
        m_page->routeSelected(m_route);
        showBranch(1);
        clickRow(0);
        child<QToolButton>("deleteStopBtn")->click();
        QVERIFY(route().reverse.stops.isEmpty());
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(editorsEmpty());
        QCOMPARE(names(direct()), (QStringList { "D1", "D3" }));
    }

    void deleteKeyDeletesTheStop()
    {
        m_page->routeSelected(m_route);
        // Keys reach a shortcut through the focus, which needs the active window.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        clickRow(1);
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(names(direct()), (QStringList { "D1", "D3" }));

        // While a name is edited in place the key edits the name.
        QTest::keyClick(list(), Qt::Key_F2);
        // F2 opens the editor of the row as a child of the viewport. Home and Delete remove the
        // first letter, so D1 becomes 1 or D3 becomes 3; a length of 1 holds for whichever stop is
        // current, and the count of 2 shows that no stop was deleted.
        auto *editor = list()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        QCOMPARE(direct().stops.size(), 2);
        QCOMPARE(direct().stops.at(list()->currentIndex().row()).name.size(), 1);
    }

    // The menu acts on the stop under the pointer; empty space offers only Add.
    void contextMenu()
    {
        m_page->routeSelected(m_route);
        auto *menu = list()->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Add"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Delete"));
        clickRow(0);
        // A point 20 pixels below the last row, in the coordinates of the viewport. The check
        // after it makes sure that no row has grown to cover it.
        const QPoint below = list()->visualRect(model()->index(2, 0)).bottomLeft() + QPoint(5, 20);
        QVERIFY(!list()->indexAt(below).isValid());
        // The signal is emitted directly, in place of a right click, and the menu is given time to
        // open. Its second entry is hidden for empty space and not merely disabled.
        emit list()->customContextMenuRequested(below);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->actions().at(0)->isVisible());
        QVERIFY(!menu->actions().at(1)->isVisible());
        menu->hide();

        emit list()->customContextMenuRequested(list()->visualRect(model()->index(1, 0)).center());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->actions().at(1)->isVisible());
        // Opening the menu over a row makes that stop current. The actions work on the current
        // stop, so Delete still removes D2 after the menu has been closed.
        QCOMPARE(list()->currentIndex().row(), 1);
        QCOMPARE(page().name, QStringLiteral("D2"));
        menu->hide();
        menu->actions().at(1)->trigger();
        QCOMPARE(names(direct()), (QStringList { "D1", "D3" }));
        menu->actions().at(0)->trigger();
        QCOMPARE(names(direct()).last(), QStringLiteral("New stop"));
    }

    // Without a stop, nothing on the properties side takes input or shows
    // the stop shown before.
    void editorsOnlyWhereAStopIs()
    {
        const char *const editors[] = { "stopNameEdit", "stopFullNameEdit", "isKeyStop", "lonEdit", "latEdit", "mapBtn",
            "radiusEdit", "courseEnabled", "courseEdit", "diffEdit", "otherTextEdit", "upStopBtn", "downStopBtn" };
        // Lists the enabled widgets by name, so a failed step tells which ones it found. The sound
        // selectors are added by position, as on() cannot tell them apart by name.
        auto enabled = [&] {
            QStringList found;
            for (const char *name : editors)
                if (child<QWidget>(name)->isEnabled())
                    found << QString::fromLatin1(name);
            for (int i = 0; i < 5; ++i)
                if (otherSound(i)->isEnabled())
                    found << QStringLiteral("otherSound%1").arg(i);
            if (stopSound()->isEnabled())
                found << QStringLiteral("stopSound");
            return found;
        };
        // A spin box shows no number when what it paints is the same
        // whatever its value.
        auto showsNoNumber = [&](const char *name) {
            auto *box = child<QSpinBox>(name);
            // The values below are set for the picture only. Blocking the signals keeps them from
            // reaching the page, which would take them for edits, and the old value is put back
            // before the block ends.
            const QSignalBlocker blocker(box);
            const int value = box->value();
            // One step inside each limit, 2 and 65534 for the radius. At a limit one of the two
            // arrows is drawn as disabled, which would make the pictures differ even if no number
            // is shown.
            box->setValue(box->minimum() + 1);
            const QImage low = box->grab().toImage();
            box->setValue(box->maximum() - 1);
            const QImage high = box->grab().toImage();
            box->setValue(value);
            return low == high;
        };
        // Four ways to have no current stop. The first pass changes nothing and looks at the page
        // as it was made.
        for (const QString step : { "nothing selected", "route selected", "empty branch", "stop deleted" }) {
            if (step == QLatin1String("route selected"))
                m_page->routeSelected(m_route);
            if (step == QLatin1String("empty branch")) {
                // A stop of the direct branch is shown before the switch, so that there is
                // something to clear when the empty branch comes up.
                route().reverse.stops.clear();
                m_page->routeSelected(m_route);
                clickRow(1);
                showBranch(1);
            }
            if (step == QLatin1String("stop deleted")) {
                // Cuts the branch down to its first stop, so that deleting it leaves no neighbour
                // to become current. The check before the deletion proves that the editors were in
                // use.
                route().direct.stops.erase(route().direct.stops.begin() + 1, route().direct.stops.end());
                m_page->routeSelected(m_route);
                clickRow(0);
                QVERIFY(!enabled().isEmpty());
                child<QToolButton>("deleteStopBtn")->click();
            }
            QVERIFY2(enabled().isEmpty(), qPrintable(step + QStringLiteral(": ") + enabled().join(QLatin1Char(' '))));
            QVERIFY(editorsEmpty());
            for (const char *box : { "radiusEdit", "courseEdit", "diffEdit" })
                QVERIFY2(showsNoNumber(box), box);
        }
        route().direct.stops = { makeStop(QStringLiteral("D1")), makeStop(QStringLiteral("D2")) };
        route().direct.stops[1].has_course = false;
        m_page->routeSelected(m_route);
        clickRow(0);
        QVERIFY(!showsNoNumber("radiusEdit"));
        // The array has 13 names, and the first of two stops cannot move up, which leaves 12. The
        // five other sounds and the stop sound add 6, so 18 widgets are enabled.
        QCOMPARE(enabled().size(), int(sizeof(editors) / sizeof(editors[0])) - 1 + 6);
        QVERIFY(!child<QWidget>("upStopBtn")->isEnabled());
        clickRow(1);
        QVERIFY(child<QWidget>("upStopBtn")->isEnabled());
        QVERIFY(!child<QWidget>("downStopBtn")->isEnabled());
        QVERIFY(!child<QWidget>("courseEdit")->isEnabled());
    }

    void upAndDown()
    {
        m_page->routeSelected(m_route);
        const cBranch before = direct();
        auto *up = child<QToolButton>("upStopBtn");
        auto *down = child<QToolButton>("downStopBtn");
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);

        // The ends: the buttons are off, and the moves change nothing.
        clickRow(0);
        QVERIFY(!up->isEnabled());
        // Calls the slot by name, past the disabled button, so its own handling of the ends is
        // tested. invokeMethod() returns false if there is no such slot, so renaming it shows up
        // here.
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), "upStop"));
        clickRow(2);
        QVERIFY(!down->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), "downStop"));
        QCOMPARE(ids(direct()), ids(before));
        QCOMPARE(changed.count(), 0);

        clickRow(0);
        // D1 goes down twice and up twice: D2 D1 D3, then D2 D3 D1, and back to the start. The
        // selection travels with the stop, so the same button can be clicked again without
        // choosing a row. Each of the four moves gives one signal.
        down->click();
        QCOMPARE(names(direct()), (QStringList { "D2", "D1", "D3" }));
        QCOMPARE(listTexts(), names(direct()));
        QCOMPARE(list()->currentIndex().row(), 1);
        QCOMPARE(page().name, QStringLiteral("D1"));
        down->click();
        QCOMPARE(names(direct()), (QStringList { "D2", "D3", "D1" }));
        QVERIFY(!down->isEnabled());
        up->click();
        up->click();
        QCOMPARE(ids(direct()), ids(before));
        QCOMPARE(listTexts(), names(before));
        for (int row = 0; row < 3; ++row) {
            // A move has to carry the whole stop unchanged, and the row has to keep the identifier
            // that belongs to its name.
            QVERIFY(same(direct().stops.at(row), before.stops.at(row)));
            QCOMPARE(model()->index(row, 0).data(Qt::UserRole).value<QUuid>(), before.stops.at(row).id);
        }
        QCOMPARE(changed.count(), 4);
    }

    void renameInTheList()
    {
        m_page->routeSelected(m_route);
        clickRow(1);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        QTest::keyClick(list(), Qt::Key_F2);
        auto *editor = list()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Depot"));
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        QCOMPARE(direct().stops.at(1).name, QStringLiteral("Depot"));
        QCOMPARE(child<QLineEdit>("stopNameEdit")->text(), QStringLiteral("Depot"));
        // The new name also appears in the name field. Filling that field must not count as
        // another edit, so a single signal is expected.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUuid(), direct().stops.at(1).id);

        // A name typed in the properties reaches the list.
        retype(m_page.get(), "stopNameEdit", QStringLiteral("Yard"));
        settle();
        QCOMPARE(listTexts().at(1), QStringLiteral("Yard"));
        QCOMPARE(direct().stops.at(1).name, QStringLiteral("Yard"));
    }

    void branchSwitchRestoresTheCurrentStop()
    {
        m_page->routeSelected(m_route);
        clickRow(2);
        showBranch(1);
        // The reverse branch has not been visited yet and so has no stop to return to. After this
        // each branch keeps its own: D3 for one and R2 for the other.
        QVERIFY(editorsEmpty());
        clickRow(1);
        QCOMPARE(page().name, QStringLiteral("R2"));
        showBranch(0);
        QCOMPARE(list()->currentIndex().row(), 2);
        QCOMPARE(page().name, QStringLiteral("D3"));
        showBranch(1);
        QCOMPARE(page().name, QStringLiteral("R2"));

        // Moving about by keys shows the stop under the cursor.
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(page().name, QStringLiteral("R1"));
        QVERIFY(!child<QToolButton>("upStopBtn")->isEnabled());
        QVERIFY(child<QToolButton>("downStopBtn")->isEnabled());

        // Selecting the route again forgets the stops remembered.
        m_page->routeSelected(m_route);
        QCOMPARE(child<QSlider>("isReverse")->value(), 0);
        QVERIFY(!list()->currentIndex().isValid());
        QVERIFY(editorsEmpty());
    }

    void alternateNames()
    {
        m_page->routeSelected(m_route);
        QSignalSpy branchChanged(m_page.get(), &cStopEditor::branchChanged);
        auto *first = child<QLineEdit>("alternateFirstNameEdit");
        auto *last = child<QLineEdit>("alternateLastNameEdit");
        child<ExpanderWidget>("expander")->setExpanded(true);
        typeAtTheEnd(first, QStringLiteral("x"));
        // wait() returns true only for a signal that arrives while it is waiting. The name
        // therefore has to be written back from the event loop; a signal sent during typing would
        // make this time out.
        QVERIFY(branchChanged.wait(10000));
        QCOMPARE(direct().first, QStringLiteral("Direct firstx"));
        QCOMPARE(direct().last, QStringLiteral("Direct last"));

        showBranch(1);
        QCOMPARE(last->text(), QStringLiteral("Reverse last"));
        typeAtTheEnd(last, QStringLiteral("y"));
        QVERIFY(branchChanged.wait(10000));
        QCOMPARE(route().reverse.last, QStringLiteral("Reverse lasty"));
        QCOMPARE(route().reverse.first, QStringLiteral("Reverse first"));
        QCOMPARE(direct().first, QStringLiteral("Direct firstx"));

        // With no route shown the fields are empty and change nothing.
        const cRoute before = route();
        m_page->routeSelected(QUuid());
        QVERIFY(first->text().isEmpty());
        QTest::keyClick(first, Qt::Key_Z);
        QTest::keyClick(last, Qt::Key_Z);
        settle();
        QCOMPARE(route().direct.first, before.direct.first);
        QCOMPARE(route().direct.last, before.direct.last);
        QCOMPARE(route().reverse.first, before.reverse.first);
        QCOMPARE(route().reverse.last, before.reverse.last);
        QCOMPARE(branchChanged.count(), 2);
    }

    void unknownRouteEmptiesThePage()
    {
        m_page->routeSelected(m_route);
        clickRow(0);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        for (const QUuid &id : { QUuid::createUuid(), QUuid() }) {
            // A stop is shown again before each identifier, so both the unknown and the null one
            // have a filled page to empty. The record itself stays, so direct() still works below.
            m_page->routeSelected(m_route);
            clickRow(1);
            m_page->routeSelected(id);
            QCOMPARE(model()->rowCount(), 0);
            QVERIFY(editorsEmpty());
            QVERIFY(child<QLineEdit>("alternateFirstNameEdit")->text().isEmpty());
            // Edits find no stop.
            QTest::keyClick(child<QLineEdit>("stopNameEdit"), Qt::Key_Q);
            child<QToolButton>("addStopBtn")->click();
            settle();
        }
        // The second of two routes sharing an identifier is shown on request.
        m_page->routeSelected(m_route, 1);
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(names(direct()), (QStringList { "D1", "D2", "D3" }));
    }

    // OK in the map hands the marker's position, and the course turned on
    // the map, to the stop shown.
    void mapHandOver()
    {
        m_page->routeSelected(m_route);
        clickRow(0);
        cMapViewer *viewer = m_page->mapViewer();
        child<QToolButton>("mapBtn")->click();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // The map starts from the text of the fields, so it gets the eight shown digits and not
        // the ones stored in the stop.
        QCOMPARE(viewer->position(), QPointF(37.123457, 55.987654));
        QCOMPARE(map()->currentZoom(), 17);
        int value = -1;
        int tolerance = -1;
        QVERIFY(viewer->courseValues(&value, &tolerance));
        QCOMPARE(value, 90);
        QCOMPARE(tolerance, 30);
        // Tiles come from the server on this machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_tiles.requests().isEmpty(), 10000);

        const QPoint at(140, 110);
        // Worked out before the click, from the map as it lies under the pointer at that moment.
        const QPointF picked = map()->displayToCoordinate(at);
        QTest::mouseClick(map(), Qt::LeftButton, {}, at);
        // Control is held as a key of its own while the arrows turn the course. Three times Left
        // takes it from 90 to 93, and Up takes the tolerance from 30 to 31.
        QTest::keyPress(map(), Qt::Key_Control);
        QTest::keyPress(map(), Qt::Key_Left);
        QTest::keyPress(map(), Qt::Key_Left);
        QTest::keyPress(map(), Qt::Key_Left);
        QTest::keyPress(map(), Qt::Key_Up);
        QTest::keyRelease(map(), Qt::Key_Control);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        viewer->findChild<QPushButton *>(QStringLiteral("mapOkButton"))->click();
        QVERIFY(!viewer->isVisible());

        // The fields are filled at once, while the stop follows after settle() with the numbers as
        // the fields show them. Position and course arrive together in one write-back, so one
        // signal is expected.
        QCOMPARE(child<QLineEdit>("lonEdit")->text(), QString::number(picked.x(), 'g', 8));
        QCOMPARE(child<QLineEdit>("latEdit")->text(), QString::number(picked.y(), 'g', 8));
        QCOMPARE(child<QSpinBox>("courseEdit")->value(), 93);
        QCOMPARE(child<QSpinBox>("diffEdit")->value(), 31);
        settle();
        const cStop &stop = direct().stops.at(0);
        QCOMPARE(stop.lon, QString::number(picked.x(), 'g', 8).toDouble());
        QCOMPARE(stop.lat, QString::number(picked.y(), 'g', 8).toDouble());
        QCOMPARE(stop.course_value, 93);
        QCOMPARE(stop.course_diff, 31);
        QVERIFY(stop.has_course);
        QCOMPARE(changed.count(), 1);
        // Once OK has been pressed the viewer no longer holds a course, so nothing is left over
        // for the next stop.
        QVERIFY(!viewer->courseValues());

        // A stop without a course hands none over; the map sets none.
        clickRow(1);
        child<QToolButton>("mapBtn")->click();
        QVERIFY(!viewer->courseValues());
        viewer->findChild<QPushButton *>(QStringLiteral("mapOkButton"))->click();
        settle();
        QVERIFY(!direct().stops.at(1).has_course);
        QCOMPARE(direct().stops.at(1).course_value, 200);
    }

    // The map shows the stop among the other stops of the branch shown,
    // numbered in branch order, and its zone follows the radius while the
    // map is open.
    void mapShowsTheStopInItsBranch()
    {
        // Spreads the stops over 37.6, 37.6024 and 37.6048. Six significant digits, the default of
        // arg() for a double, are enough to write them out in the texts of dots().
        for (int i = 0; i < 3; ++i)
            direct().stops[i].lon = 37.6 + 0.0024 * i;
        route().reverse.stops[1].lon = 37.7;
        m_page->routeSelected(m_route);
        clickRow(1);
        cMapViewer *viewer = m_page->mapViewer();
        child<QToolButton>("mapBtn")->click();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->radius(), 70);
        // Gathers the dots of all layers as number, name and longitude. The current stop is left
        // out, as the marker stands for it, yet it keeps its number: with D2 current the others
        // are 1 and 3.
        auto dots = [&] {
            QStringList found;
            for (tilemap::Layer *layer : map()->layers())
                for (tilemap::Geometry *g : layer->geometries())
                    if (auto *dot = qobject_cast<tilemap::Dot *>(g))
                        found << QStringLiteral("%1 %2 %3").arg(dot->text(), dot->caption()).arg(dot->coordinate().x());
            return found;
        };
        QCOMPARE(dots(), QStringList({ "1 D1 37.6", "3 D3 37.6048" }));
        // The zone is told from other polygons by the colour of its pen, so a new colour has to be
        // entered here as well. With no zone on the map the list is empty and the comparison
        // fails.
        auto zone = [&]() -> QList<QPointF> {
            for (tilemap::Layer *layer : map()->layers())
                for (tilemap::Geometry *g : layer->geometries())
                    if (auto *polygon = qobject_cast<tilemap::Polygon *>(g))
                        if (polygon->pen().color() == QColor(0, 102, 204))
                            return polygon->points();
            return {};
        };
        QCOMPARE(zone(), tilemap::circleOutline(viewer->position(), 70));

        auto *radius = child<QSpinBox>("radiusEdit");
        radius->setFocus();
        // The zone grows from 70 to 71 with the key itself, before the stop is written. The record
        // follows in settle().
        QTest::keyClick(radius, Qt::Key_Up);
        QCOMPARE(viewer->radius(), 71);
        QCOMPARE(zone(), tilemap::circleOutline(viewer->position(), 71));
        settle();
        QCOMPARE(direct().stops.at(1).radius, 71);
        viewer->findChild<QPushButton *>(QStringLiteral("mapCancelButton"))->click();

        // Another stop, shown without the map: the map is not told.
        clickRow(0);
        QCOMPARE(viewer->radius(), 71);
        // The other branch, opened from its first stop.
        showBranch(1);
        clickRow(0);
        child<QToolButton>("mapBtn")->click();
        QCOMPARE(viewer->radius(), 40);
        QCOMPARE(dots(), QStringList({ "2 R2 37.7" }));
    }

    void mapWithEmptyCoordinatesKeepsItsMarker()
    {
        m_page->routeSelected(m_route);
        clickRow(0);
        cMapViewer *viewer = m_page->mapViewer();
        viewer->setPosition(QPointF(20.5, 40.5), true);
        // With one coordinate missing there is no position to give to the map, so the marker
        // placed before stays. The emptied field also leaves the longitude of the stop as it was,
        // with all its digits.
        retype(m_page.get(), "lonEdit", QString());
        settle();
        child<QToolButton>("mapBtn")->click();
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->position(), QPointF(20.5, 40.5));
        viewer->findChild<QPushButton *>(QStringLiteral("mapCancelButton"))->click();
        QVERIFY(!viewer->isVisible());
        QCOMPARE(direct().stops.at(0).lon, 37.1234567891);
    }

    // While open, the map shows the stop current in the list, and OK hands
    // the marker to that stop alone.
    void mapFollowsTheCurrentStop()
    {
        for (int i = 0; i < 3; ++i)
            direct().stops[i].lon = 37.6 + 0.0024 * i;
        const cStop first = direct().stops.at(0);
        const cStop second = direct().stops.at(1);
        m_page->routeSelected(m_route);
        clickRow(0);
        cMapViewer *viewer = m_page->mapViewer();
        auto *ok = viewer->findChild<QPushButton *>(QStringLiteral("mapOkButton"));
        child<QToolButton>("mapBtn")->click();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map: D1"));
        QVERIFY(viewer->courseValues());
        // The marker moved on the map for D1, then D2 is selected.
        QTest::mouseClick(map(), Qt::LeftButton, {}, QPoint(140, 110));
        QVERIFY(viewer->position() != QPointF(first.lon, first.lat));
        // Selecting D2 gives up the marker position that was placed for D1. D1 is compared exactly
        // below, so even a rounded write-back would be found.
        clickRow(1);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map: D2"));
        QCOMPARE(viewer->position(), QPointF(37.6024, 55.987654));
        QCOMPARE(viewer->radius(), 70);
        QVERIFY(!viewer->courseValues());
        QVERIFY(ok->isEnabled());
        ok->click();
        settle();
        QVERIFY(same(direct().stops.at(0), first));
        QCOMPARE(direct().stops.at(1).lon, 37.6024);
        // The marker was not moved for D2, so OK leaves its latitude at 55.9876543219, although
        // the field and the map work with 55.987654.
        QCOMPARE(direct().stops.at(1).lat, second.lat);
        QVERIFY(!direct().stops.at(1).has_course);

        // Renamed while open, the title follows; the marker stays.
        child<QToolButton>("mapBtn")->click();
        QTest::mouseClick(map(), Qt::LeftButton, {}, QPoint(150, 120));
        const QPointF placed = viewer->position();
        // A new name may change the title and nothing else. Sending the position again would throw
        // away the marker the user has just placed.
        retype(m_page.get(), "stopNameEdit", QStringLiteral("Second"));
        settle();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map: Second"));
        QCOMPARE(viewer->position(), placed);

        // The other branch, no stop current there yet: nothing to hand over.
        showBranch(1);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map"));
        QVERIFY(!ok->isEnabled());
        // Return must not get round the disabled button: the marker still lies where it was placed
        // for D2, and D2 has to keep its longitude.
        QTest::keyClick(viewer, Qt::Key_Return);
        settle();
        QCOMPARE(direct().stops.at(1).lon, 37.6024);
        clickRow(1);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Map: R2"));
        QVERIFY(ok->isEnabled());

        // Another route: no stop is current.
        m_page->routeSelected(m_route);
        QVERIFY(viewer->isVisible());
        QVERIFY(!ok->isEnabled());
        // An emptied page, another project: the window goes.
        m_page->routeSelected(QUuid());
        QVERIFY(!viewer->isVisible());
        m_page->routeSelected(m_route);
        clickRow(0);
        child<QToolButton>("mapBtn")->click();
        QVERIFY(viewer->isVisible());
        // The new project no longer has the route, so route() and direct() cannot be used from
        // here on.
        m_pm->newProject();
        QVERIFY(!viewer->isVisible());
    }

    // The map window opens beside the main window, not over it.
    void mapOpensBeside()
    {
        // The page is small and near the left edge, which leaves room for the map to its right.
        m_page->setGeometry(10, 40, 200, 200);
        m_page->routeSelected(m_route);
        clickRow(0);
        cMapViewer *viewer = m_page->mapViewer();
        viewer->resize(300, 200);
        child<QToolButton>("mapBtn")->click();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QVERIFY2(viewer->frameGeometry().left() > m_page->frameGeometry().right(),
            qPrintable(QStringLiteral("%1 %2").arg(viewer->frameGeometry().left()).arg(m_page->frameGeometry().right())));
        QCOMPARE(viewer->frameGeometry().top(), m_page->frameGeometry().top());
    }

    void russianTexts()
    {
        QEvent languageChange(QEvent::LanguageChange);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        // Sent straight to the page, so the texts have changed when the next line runs and no turn
        // of the event loop is needed.
        QCoreApplication::sendEvent(m_page.get(), &languageChange);
        QCOMPARE(child<QLabel>("directLabel")->text(), QStringLiteral("Прямой"));
        QCOMPARE(child<QLabel>("otherSoundsLabel")->text(), QStringLiteral("Почие звуки:"));
        QCOMPARE(child<QCheckBox>("isKeyStop")->toolTip(),
            QStringLiteral(
                "Если включено, то остановка считается ключевой. Список ключевых остановок выводится на табло."));
        QCOMPARE(child<QSpinBox>("radiusEdit")->suffix(), QStringLiteral(" м"));
        QCOMPARE(child<ExpanderWidget>("expander")->expanderTitle(), QStringLiteral("Дополнительные настройки ветви"));
        QCOMPARE(m_page->mapViewer()->windowTitle(), QStringLiteral("Карта"));
        QCOMPARE(list()->findChild<QMenu *>()->actions().at(1)->text(), QStringLiteral("Удалить"));
        m_page->routeSelected(m_route);
        child<QToolButton>("addStopBtn")->click();
        // The name is translated when the stop is added and then stored as ordinary text in the
        // record.
        QCOMPARE(listTexts().last(), QStringLiteral("Новая остановка"));
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::sendEvent(m_page.get(), &languageChange);
        QCOMPARE(child<QLabel>("centerLabel")->text(), QStringLiteral("Center:"));
    }

    // Tab goes as the page reads: the list and its buttons, then the
    // properties from top to bottom.
    void tabOrderFollowsThePage()
    {
        // Makes every control between the list and the other text reachable: a middle stop enables
        // both move buttons, and a course enables its two boxes. Disabled widgets are passed over
        // by Tab.
        direct().stops[1].has_course = true;
        m_page->routeSelected(m_route);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        clickRow(1);
        list()->setFocus();
        QStringList visited;
        // The round has 30 stations. Two more steps show that it closes and starts again at the
        // list.
        for (int i = 0; i < 32; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QString name = focus->objectName();
            // The buttons of the selectors share their object names, so the selector is put in
            // front. The part of the expander that takes the focus is named after the expander
            // itself.
            if (focus->parentWidget() == stopSound())
                name.prepend(QStringLiteral("stopSound."));
            for (int row = 0; row < 5; ++row)
                if (focus->parentWidget() == otherSound(row))
                    name = QStringLiteral("otherSound%1.%2").arg(row).arg(name);
            if (focus->parentWidget() == child<ExpanderWidget>("expander"))
                name = QStringLiteral("expander");
            visited << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The other sounds but the first are empty: only their select button
        // takes part. From database is disabled.
        QCOMPARE(visited,
            (QStringList { "stopList", "addStopBtn", "deleteStopBtn", "upStopBtn", "downStopBtn", "expander",
                "stopNameEdit", "stopFullNameEdit", "isKeyStop", "lonEdit", "latEdit", "mapBtn", "radiusEdit",
                "courseEnabled", "courseEdit", "diffEdit", "stopSound.cPlayButton", "stopSound.cSelectButton",
                "stopSound.cDeleteButton", "speakBtn", "otherSound0.cPlayButton", "otherSound0.cSelectButton",
                "otherSound0.cDeleteButton", "otherSound1.cSelectButton", "otherSound2.cSelectButton",
                "otherSound3.cSelectButton", "otherSound4.cSelectButton", "otherTextEdit", "isReverse",
                "driveTestBtn", "stopList", "addStopBtn" }));
    }

    // The split between the list and the properties stays where the user
    // dragged it, also for the next page.
    void splitterRemembered()
    {
        auto *splitter = child<QSplitter>("stopSplitter");
        const QList<int> before = splitter->sizes();
        // Handle 1 lies between the two parts; handle 0 is in front of the first one and stays
        // hidden.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from + QPoint(80, 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // Built by hand to state that the left button is held, without which the handle ignores
        // the movement.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
        const QList<int> moved = splitter->sizes();
        // Asks for 60 of the 80 pixels, so small adjustments by the layout do not matter.
        QVERIFY2(moved.at(0) >= before.at(0) + 60, qPrintable(QStringLiteral("%1 %2").arg(before.at(0)).arg(moved.at(0))));

        // The new page is built before the assignment destroys the old one, so the sizes have to
        // be stored by then and not in the destructor. It gets the same size as the first page,
        // because another width would be divided differently.
        m_page = std::make_unique<cStopEditor>(m_pm.get());
        m_page->resize(900, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QCOMPARE(child<QSplitter>("stopSplitter")->sizes(), moved);
    }

    // The course and tolerance show their largest value with the suffix of
    // either language whole.
    void courseBoxesShowThreeDigits_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::newRow("English") << false;
        QTest::newRow("Russian") << true;
    }

    void courseBoxesShowThreeDigits()
    {
        QFETCH(bool, russian);
        QEvent languageChange(QEvent::LanguageChange);
        QTranslator translator;
        if (russian) {
            QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
            QCoreApplication::installTranslator(&translator);
            QCoreApplication::sendEvent(m_page.get(), &languageChange);
        }
        // 360 is the upper limit of both boxes and, with the suffix, the widest text to fit in.
        direct().stops[0].course_value = 360;
        direct().stops[0].course_diff = 360;
        m_page->routeSelected(m_route);
        clickRow(0);
        for (const char *name : { "courseEdit", "diffEdit" }) {
            auto *box = child<QSpinBox>(name);
            QCOMPARE(box->text(), russian ? QStringLiteral("360 град") : QStringLiteral("360 deg"));
            // A spin box paints its text in a line edit of its own, and that is the widget whose
            // width counts.
            QVERIFY2(testhelpers::showsTextWhole(box->findChild<QLineEdit *>()), name);
        }
        QCoreApplication::removeTranslator(&translator);
    }

    // Switching branches many times leaves one selection model behind.
    void branchSwitchesKeepOneSelectionModel()
    {
        m_page->routeSelected(m_route);
        for (int i = 0; i < 5; ++i) {
            showBranch(1);
            showBranch(0);
        }
        // Objects given to deleteLater() may outlive an ordinary processEvents(), so their
        // deletion is asked for by name before counting. Giving a view a model creates a selection
        // model owned by the view, which would pile up with ten switches if the old ones were
        // kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list()->findChildren<QItemSelectionModel *>().size(), 1);
        // The selection model that is left must still be the one the page listens to.
        clickRow(1);
        QCOMPARE(page().name, QStringLiteral("D2"));
    }
};

// The test class is local to this source, so it is handed out as a plain QObject, which is enough
// to run its slots. The caller owns the object.
QObject *newStopEditorTest()
{
    return new tst_stopeditor;
}

#include "tst_stopeditor.moc"
