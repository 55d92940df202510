/*
 * Drives a cRouteEditor page over a live project document and checks that page and document agree.
 * Before each test function and data row, init() stores two routes and shows a fresh editor; tests
 * then select a route, act on widgets found by object name, and compare page() with the stored
 * route through same(). A QSignalSpy on routeChanged tells edits by the user, which must announce
 * themselves, from filling by code, which must stay silent. The editor works on the manager
 * through a raw pointer, so it has to be destroyed first.
 */
#include "cprojectmanager.h"
#include "crouteeditor.h"
#include "csoundselector.h"
#include "soundtest.h"
#include "testhelpers.h"
#include "tests.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Builds every text from the tag, so a value that lands in the wrong field or route shows up in a
// comparison: tag "A" gives "A name", "As", "A current" and "<dir>/A-current.wav". The sound files
// are only named here, not created.
cRoute makeRoute(const QString &tag, const QString &dir)
{
    cRoute r;
    r.id = QUuid::createUuid();
    r.name = tag + QStringLiteral(" name");
    r.short_name = tag + QStringLiteral("s");
    // Type and play_sound differ from the empty page's "bidir" and false, so a page that was never
    // filled cannot pass for this route.
    r.type = QStringLiteral("round");
    r.play_sound = true;
    r.display_text = false;
    r.base_text = { tag + QStringLiteral(" current"), tag + QStringLiteral(" next"), tag + QStringLiteral(" last") };
    // The last sound stays empty on purpose: the tab order test needs one row without a file.
    r.base_sound = { dir + QStringLiteral("/") + tag + QStringLiteral("-current.wav"),
        dir + QStringLiteral("/") + tag + QStringLiteral("-next.wav"), QString() };
    return r;
}

} // namespace

// QtTest runs the private slots in the order of their declaration and pairs a slot with the one of
// the same name plus _data. Q_OBJECT in a source file also needs the .moc include at the end.
class tst_routeeditor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Declared before m_editor, so that even plain member destruction takes the editor down before
    // the manager it points to.
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cRouteEditor> m_editor;
    QUuid m_a, m_b;

    // Ends the whole run with the missing name rather than failing one test: QVERIFY does a plain
    // return, which a function with a result cannot use, and callers dereference the pointer
    // unchecked.
    template <typename T> T *child(const QString &name) const
    {
        T *w = m_editor->findChild<T *>(name);
        if (!w)
            qFatal("no child %s", qPrintable(name));
        return w;
    }

    // The selectors are found by their place, column 2 of the grid, with rows 0, 1 and 2 for
    // current, next and last. An empty cell or another kind of widget gives null; form() checks
    // the three rows, other tests dereference directly.
    cSoundSelector *sound(int row) const
    {
        auto *grid = child<QGridLayout>("soundLayout");
        QLayoutItem *item = grid->itemAtPosition(row, 2);
        return item ? qobject_cast<cSoundSelector *>(item->widget()) : nullptr;
    }

    // Gives a writable reference into the document, which tests also use to change a route behind
    // the page's back. The id must belong to a stored route, since the lookup's result is
    // dereferenced unchecked.
    cRoute &route(const QUuid &id) const { return *findRoute(m_pm->document()->records(), id); }

    // What the page shows, in the route's own terms.
    cRoute page() const
    {
        // The id stays out, as the page has no field for it. The type is read from the item's
        // data, so it does not depend on the language; with no item selected it comes out as an
        // empty string.
        cRoute r;
        r.name = child<QLineEdit>("nameEdit")->text();
        r.short_name = child<QLineEdit>("shortNameEdit")->text();
        r.type = child<QComboBox>("typeSelector")->currentData().toString();
        r.play_sound = child<QCheckBox>("playSound")->isChecked();
        r.display_text = child<QCheckBox>("showText")->isChecked();
        r.base_text = { child<QLineEdit>("currentEdit")->text(), child<QLineEdit>("nextEdit")->text(),
            child<QLineEdit>("lastEdit")->text() };
        r.base_sound = { sound(0)->soundFile(), sound(1)->soundFile(), sound(2)->soundFile() };
        return r;
    }

    // Compares just the fields the page can show; id and stops are ignored, so a route can be held
    // against page().
    static bool same(const cRoute &a, const cRoute &b)
    {
        return a.name == b.name && a.short_name == b.short_name && a.type == b.type && a.play_sound == b.play_sound
            && a.display_text == b.display_text && a.base_text.current == b.base_text.current
            && a.base_text.next == b.base_text.next && a.base_text.last == b.base_text.last
            && a.base_sound.current == b.base_sound.current && a.base_sound.next == b.base_sound.next
            && a.base_sound.last == b.base_sound.last;
    }

    // "bidir" is what the first entry of the type selector yields, so an emptied page means index
    // 0 there, not an absent selection.
    bool isEmptyPage() const
    {
        cRoute empty;
        empty.type = QStringLiteral("bidir");
        empty.play_sound = false;
        empty.display_text = false;
        return same(page(), empty);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_pm = std::make_unique<cProjectManager>();
        // The ids are random for each call of makeRoute, so they are read back from the stored
        // routes below.
        m_pm->document()->records().routes
            = { makeRoute(QStringLiteral("A"), m_dir.path()), makeRoute(QStringLiteral("B"), m_dir.path()) };
        m_a = m_pm->project().routes.at(0).id;
        m_b = m_pm->project().routes.at(1).id;
        m_editor = std::make_unique<cRouteEditor>(m_pm.get());
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    void cleanup()
    {
        // The order matters, as the editor was given the manager's raw pointer. A test may have
        // reset the editor already; resetting an empty unique_ptr does nothing.
        m_editor.reset();
        m_pm.reset();
    }

    void form()
    {
        QCOMPARE(m_editor->objectName(), QStringLiteral("cRouteEditor"));
        QVERIFY(m_editor->autoFillBackground());
        QCOMPARE(m_editor->layout()->contentsMargins(), QMargins(15, 15, 15, 15));
        auto *types = child<QComboBox>("typeSelector");
        QCOMPARE(types->count(), 3);
        const QStringList texts { QStringLiteral("Bidirectional"), QStringLiteral("Ring"), QStringLiteral("Line") };
        const QStringList data { QStringLiteral("bidir"), QStringLiteral("round"), QStringLiteral("line") };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(types->itemText(i), texts.at(i));
            QCOMPARE(types->itemData(i).toString(), data.at(i));
        }
        for (int row = 0; row < 3; ++row)
            QVERIFY(sound(row));
        QCOMPARE(child<QGridLayout>("soundLayout")->spacing(), 5);
        for (const char *name : { "impLabel1", "impLabel2", "line1", "line2" })
            QVERIFY(child<QWidget>(name));
        QVERIFY(isEmptyPage());
    }

    void selectingFillsEveryField()
    {
        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);
        m_editor->routeSelected(m_a);
        QVERIFY(same(page(), route(m_a)));
        // The files of the base sounds do not exist.
        QCOMPARE(sound(0)->findChild<QToolButton *>(QStringLiteral("cPlayButton"))->styleSheet(),
            QStringLiteral("border: 1px solid red;"));
        QCOMPARE(sound(0)->findChild<QLabel *>()->text(), QStringLiteral("A-current.wav"));

        // Selecting B over a page filled with A shows that fields are replaced, with nothing of A
        // left behind.
        m_editor->routeSelected(m_b);
        QVERIFY(same(page(), route(m_b)));
        QCOMPARE(changed.count(), 0);
    }

    // A name longer than its field shows from its start, where it is read.
    void longNameShownFromItsStart()
    {
        m_pm->document()->records().routes[0].name
            = QStringLiteral("7 Station Square - Northern Industrial Zone - Riverside Hospital - Airport Terminal 2");
        m_editor->routeSelected(m_a);
        auto *name = child<QLineEdit>("nameEdit");
        // Guards the test itself: a name that fitted its field would show its start in any case.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) > name->width());
        QVERIFY(testhelpers::showsTextStart(name));
    }

    void userEdit_data()
    {
        QTest::addColumn<QString>("widget");
        // All entries are object names except "clearCurrentSound", which userEdit() turns into a
        // click on the delete button of the first selector.
        for (const char *name : { "nameEdit", "shortNameEdit", "currentEdit", "nextEdit", "lastEdit", "playSound",
                 "showText", "typeSelector", "clearCurrentSound" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // One user action writes every field of the page into the route shown and
    // announces it once; changes made by code before it announce nothing.
    void userEdit()
    {
        QFETCH(QString, widget);
        m_editor->routeSelected(m_a);
        // These are copies, although route() returns a reference; references would follow the
        // edits and compare equal to themselves.
        const cRoute before = route(m_a);
        const cRoute other = route(m_b);
        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);

        // setText() emits textChanged but not textEdited, and setChecked() emits toggled but not
        // clicked. An editor that listened to the broader signals would announce these changes and
        // fail the zero count below.
        child<QLineEdit>("nameEdit")->setText(QStringLiteral("N2"));
        child<QLineEdit>("shortNameEdit")->setText(QStringLiteral("S2"));
        child<QLineEdit>("currentEdit")->setText(QStringLiteral("C2"));
        child<QLineEdit>("nextEdit")->setText(QStringLiteral("X2"));
        child<QLineEdit>("lastEdit")->setText(QString());
        child<QCheckBox>("playSound")->setChecked(false);
        child<QCheckBox>("showText")->setChecked(true);
        sound(2)->setSoundFile(m_dir.filePath(QStringLiteral("new-last.wav")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(same(route(m_a), before));

        if (widget == QLatin1String("clearCurrentSound")) {
            sound(0)->findChild<QToolButton *>(QStringLiteral("cDeleteButton"))->click();
            QVERIFY(route(m_a).base_sound.current.isEmpty());
        } else if (widget == QLatin1String("typeSelector")) {
            // Route A starts as "round" at index 1, so one step down reaches "line" at index 2.
            QTest::keyClick(child<QComboBox>(widget), Qt::Key_Down);
            QCOMPARE(route(m_a).type, QStringLiteral("line"));
        } else if (auto *box = m_editor->findChild<QCheckBox *>(widget)) {
            // Clicks near the left edge at half height, on the indicator: the middle of a wide
            // check box may lie outside the part that reacts.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        } else {
            // setText() left the cursor at the end, so the key appends: "N2" becomes "N2z", and
            // the emptied last text becomes "z".
            QTest::keyClick(child<QLineEdit>(widget), Qt::Key_Z);
            QVERIFY(child<QLineEdit>(widget)->text().endsWith(QLatin1Char('z')));
        }

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUuid(), m_a);
        QVERIFY(same(route(m_a), page()));
        QCOMPARE(route(m_a).base_sound.last, m_dir.filePath(QStringLiteral("new-last.wav")));
        QVERIFY(same(route(m_b), other));
    }

    void programmaticFillingEmitsNothing()
    {
        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);
        const cRoute before = route(m_a);
        m_editor->routeSelected(m_a);
        route(m_a).name = QStringLiteral("renamed in the list");
        m_editor->routeChangedSlot(m_a);
        QCOMPARE(child<QLineEdit>("nameEdit")->text(), QStringLiteral("renamed in the list"));
        // A null id empties the page just as clear() does; an unknown id, by contrast, leaves the
        // page as it was.
        m_editor->routeSelected(QUuid());
        QVERIFY(isEmptyPage());
        m_editor->routeSelected(m_b);
        m_editor->clear();
        QVERIFY(isEmptyPage());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(route(m_a).short_name, before.short_name);
    }

    // A notice about another route leaves the name field alone, so the next
    // edit cannot carry that route's name into the one shown.
    void otherRouteRenamed()
    {
        m_editor->routeSelected(m_a);
        route(m_b).name = QStringLiteral("B renamed");
        m_editor->routeChangedSlot(m_b);
        QCOMPARE(child<QLineEdit>("nameEdit")->text(), route(m_a).name);
        // The edit goes into a different field on purpose: it stores the name field along with it,
        // so a wrong name there would reach route A.
        QTest::keyClick(child<QLineEdit>("shortNameEdit"), Qt::Key_Z);
        QCOMPARE(route(m_a).name, QStringLiteral("A name"));
    }

    void unknownIdChangesNothing()
    {
        m_editor->routeSelected(m_a);
        const cRoute shown = page();
        m_editor->routeSelected(QUuid::createUuid());
        QVERIFY(same(page(), shown));
        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);
        // The cursor's place after filling is not relied on; End makes the letter land last,
        // giving "A namez".
        QTest::keyClick(child<QLineEdit>("nameEdit"), Qt::Key_End);
        QTest::keyClick(child<QLineEdit>("nameEdit"), Qt::Key_Z);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUuid(), m_a);
        QCOMPARE(route(m_a).name, QStringLiteral("A namez"));
    }

    // An empty page writes nowhere, not even into a route without an identifier.
    void emptyPageWritesNothing()
    {
        // With a null id in the list, an editor that looked up its own null id after clear() would
        // find this route and overwrite it. From here on the route is reached by index, not by
        // m_b.
        m_pm->document()->records().routes[1].id = QUuid();
        const cRoute before = m_pm->project().routes.at(1);
        m_editor->routeSelected(m_a);
        m_editor->clear();
        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);
        QTest::keyClick(child<QLineEdit>("nameEdit"), Qt::Key_Z);
        QTest::keyClick(child<QCheckBox>("playSound"), Qt::Key_Space);
        QTest::keyClick(child<QComboBox>("typeSelector"), Qt::Key_Down);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(route(m_a).name, QStringLiteral("A name"));
        QVERIFY(same(m_pm->project().routes.at(1), before));
    }

    void typeBinding_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("picked");
        // Columns are the stored type, the index shown for it and the type after one Down key.
        // From 0 that is "round", from 1 "line"; index 2 is the last and stays; -1, nothing
        // selected, moves to the first entry.
        QTest::newRow("bidirectional") << QStringLiteral("bidir") << 0 << QStringLiteral("round");
        QTest::newRow("ring") << QStringLiteral("round") << 1 << QStringLiteral("line");
        QTest::newRow("line") << QStringLiteral("line") << 2 << QStringLiteral("line");
        QTest::newRow("unknown") << QStringLiteral("zigzag") << -1 << QStringLiteral("bidir");
    }

    // The selector shows the type; other edits keep a type it does not know;
    // a pick stores the picked type.
    void typeBinding()
    {
        QFETCH(QString, type);
        QFETCH(int, shown);
        QFETCH(QString, picked);
        route(m_a).type = type;
        m_editor->routeSelected(m_a);
        auto *types = child<QComboBox>("typeSelector");
        QCOMPARE(types->currentIndex(), shown);
        QTest::keyClick(child<QLineEdit>("nameEdit"), Qt::Key_Z);
        QCOMPARE(route(m_a).type, type);

        QSignalSpy changed(m_editor.get(), &cRouteEditor::routeChanged);
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(route(m_a).type, picked);
        // Down on the last entry selects nothing new, so no change is announced there.
        QCOMPARE(changed.count(), shown == 2 ? 0 : 1);
        m_editor->clear();
        QCOMPARE(types->currentIndex(), 0);
    }

    // Tab visits the top rows, then the sounds' column top to bottom, then
    // the texts' column.
    void tabOrderFollowsTheColumns()
    {
        m_editor->routeSelected(m_a);
        m_editor->activateWindow();
        // QApplication::focusWidget() knows only the focus of the active window, so being exposed
        // is not enough.
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
        child<QLineEdit>("nameEdit")->setFocus();
        QStringList visited;
        for (int i = 0; i < 15; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QString name = focus->objectName();
            // The three selectors use the same object names for their buttons, so the row is put
            // in front, as in "sound1.cPlayButton".
            for (int row = 0; row < 3; ++row)
                if (focus->parentWidget() == sound(row))
                    name = QStringLiteral("sound%1.%2").arg(row).arg(name);
            visited << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // Sound 0 and 1 have files, so their play and clear buttons take part;
        // sound 2 is empty, so only its select button does.
        QCOMPARE(visited,
            (QStringList { "nameEdit", "shortNameEdit", "typeSelector", "playSound", "showText", "sound0.cPlayButton",
                "sound0.cSelectButton", "sound0.cDeleteButton", "sound1.cPlayButton", "sound1.cSelectButton",
                "sound1.cDeleteButton", "sound2.cSelectButton", "currentEdit", "nextEdit", "lastEdit" }));
    }

    void russianTexts()
    {
        // Without a running event loop the application announces no language
        // change, so the page is told directly.
        QEvent languageChange(QEvent::LanguageChange);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::sendEvent(m_editor.get(), &languageChange);
        auto *types = child<QComboBox>("typeSelector");
        QCOMPARE(types->itemText(0), QStringLiteral("Двунаправленный"));
        QCOMPARE(types->itemText(2), QStringLiteral("Линейный"));
        QCOMPARE(child<QLabel>("impLabel1")->text(), QStringLiteral("Базовые звуки:"));
        QCOMPARE(child<QCheckBox>("showText")->text(), QStringLiteral("Показывать текст"));
        // Covers the other path: an editor built while the translator is installed must have its
        // texts translated from the start.
        cRouteEditor fresh(m_pm.get());
        QCOMPARE(
            fresh.findChild<QComboBox *>(QStringLiteral("typeSelector"))->itemText(1), QStringLiteral("Кольцевой"));
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::sendEvent(m_editor.get(), &languageChange);
        QCOMPARE(types->itemText(0), QStringLiteral("Bidirectional"));
    }

    // The page goes while its player plays a long sound: the playback stops
    // early and nothing hangs.
    void destroyedWhilePlaying()
    {
        const QString file = m_dir.filePath(QStringLiteral("long.wav"));
        QVERIFY(soundtest::writeWav(file, 8000, 1, 10));
        route(m_a).base_sound.current = file;
        m_editor->routeSelected(m_a);
        // Drops what earlier playbacks left, which could satisfy the wait below before this sound
        // has begun.
        QFile::remove(soundtest::capturePath());
        sound(0)->findChild<QToolButton *>(QStringLiteral("cPlayButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(soundtest::capturedSamples().size() > 1600, 20000);
        m_editor.reset();
        // More than 1600 samples had to arrive before the page went; staying under 40000 shows
        // that the rest was not played out.
        QVERIFY(soundtest::capturedSamples().size() < 8000 * 5);
    }
};

// The class is visible only in this source file, so main() gets it as a QObject and owns the
// result through a unique_ptr.
QObject *newRouteEditorTest()
{
    return new tst_routeeditor;
}

#include "tst_routeeditor.moc"
