/*
 * Tests the route list of the main window and the commands around it: new, open, save, save as,
 * import, adding, renaming and deleting routes. A test drives the real window through clicks, keys
 * and armed answers to its modal dialogs, then compares the list, the project manager's records,
 * the window title, the modified mark, the settings and the bytes on disk, which have to agree.
 * Answers are armed before the command, because the dialogs run inside it. Slow and failing work
 * is brought about by process-wide hooks, the Lua limits and the storage fault function, which a
 * test has to set back. init() clears the settings before each test, and cleanup() requires that
 * no armed answer remains.
 */
#include "cluastate.h"
#include "crouteeditor.h"
#include "cstopeditor.h"
#include "projectfile.h"
#include "routescript.h"
#include "routestesting.h"
#include "safefile.h"
#include "startup.h"
#include "testhelpers.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>

using namespace routestesting;
using testhelpers::answerNextFileDialog;
using testhelpers::answerNextMessageBox;

namespace {

// A project file whose second route has no identifier: reading stops there,
// after the project was replaced by what was read so far.
const char kBrokenProject[] = "project = { id = '{6f1e1c52-4c1b-4e55-9d3c-1f0e7e0b6a01}', version = 1,\n"
                              "  routes = { { id = '{6f1e1c52-4c1b-4e55-9d3c-1f0e7e0b6a02}', name = 'Kept' },\n"
                              "             { name = 'No identifier' } } }\n";

// An Evt route of one stop, listed as "Route 7" once imported. Its attribute values stand without
// quotes, which strict XML does not allow, so the import must read them in this looser form.
const char kEvtRoute[] = "<eventlist>\n  <name>Route 7</name>\n"
                         "  <event><name>Stop A</name>\n"
                         "    <zone shape=circle><radius>30</radius><point lat=55.75 lon=37.61 /></zone>\n"
                         "    <reaction logic=rise><play file=sounds/a.wav volume=1></play></reaction>\n"
                         "  </event>\n</eventlist>\n";

// Runs until its deadline: each comparison of two 32 MB strings takes a while.
const char kSlowPrefix[] = "local s = 'x' for i = 1, 25 do s = s .. s end local t = s .. 'y' while s < t do end ";

// The project manager's announcements, in order, each marked with whether it
// came on the GUI thread.
class cAnnouncements
{
public:
    // The connections hang on m_context and end with it. The lambdas hold `this`, so the object
    // has to stay where it was made; its QObject member already forbids copying.
    explicit cAnnouncements(cProjectManager *pm)
    {
        // Direct, so that each is noted on the thread that announced it.
        QObject::connect(
            pm, &cProjectManager::projectCreated, &m_context, [this]() { note("created"); }, Qt::DirectConnection);
        QObject::connect(
            pm, &cProjectManager::projectOpened, &m_context, [this]() { note("opened"); }, Qt::DirectConnection);
        QObject::connect(
            pm, &cProjectManager::routeImported, &m_context, [this]() { note("imported"); }, Qt::DirectConnection);
    }
    QStringList names() const { return m_names; }

private:
    // An announcement from another thread gets a suffix, for example "opened off the GUI thread",
    // so a plain comparison of names() also checks the thread.
    void note(const char *name)
    {
        m_names << QString::fromLatin1(name)
                + (QThread::currentThread() == qApp->thread() ? "" : " off the GUI thread");
    }
    // Declared before m_context and therefore destroyed after it: while the connections exist, the
    // list they write to does too.
    QStringList m_names;
    QObject m_context;
};

} // namespace

class tst_routeselector : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run. Tests use file names of their own in it, and the rows of one
    // data-driven test write theirs again.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A saved project with the given route names, by the project manager itself.
    QString savedProject(const QString &name, const QStringList &routes)
    {
        // A manager of its own, apart from that of any window, so that writing the file leaves the
        // window under test untouched.
        cProjectManager pm;
        for (const QString &r : routes)
            pm.document()->records().routes << makeRoute(r);
        const QString file = path(name);
        // QVERIFY returns without a value on failure, which a function returning a QString cannot
        // compile, hence the lambda. The path is returned even if the save failed.
        [&] { QVERIFY(pm.saveProject(file)); }();
        return file;
    }

    // The answer is armed before the click, because the click does not return until the dialog has
    // closed.
    void openVia(cMainWindow *w, const QString &file)
    {
        answerNextFileDialog(file);
        button(w, "openProjectBtn")->click();
    }

private slots:
    // Without this, a folder stored by one test would reach the next;
    // cancelledOpenChangesNothing(), for one, expects that key to be absent.
    void init() { QSettings().clear(); }

    void cleanup() { QCOMPARE(testhelpers::cancelModalWaits(), 0); }

    void openShowsRoutesAndNamesFile()
    {
        const QString file
            = savedProject(QStringLiteral("two.stcr"), { QStringLiteral("North"), QStringLiteral("South") });
        auto w = newWindow();
        // A new project counts as modified, so opening another one asks first; the Discard armed
        // below answers that question.
        w->projectManager()->newProject();
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        const cAnnouncements announcements(w->projectManager());
        QString caption;
        testhelpers::answerUnsavedChanges(QMessageBox::Discard);
        answerNextFileDialog(file, &caption);
        button(w.get(), "openProjectBtn")->click();
        // Opening announces the replaced project first and then the one read. The plain names show
        // too that both came on the GUI thread.
        QCOMPARE(announcements.names(), (QStringList { QStringLiteral("created"), QStringLiteral("opened") }));

        QCOMPARE(caption, QStringLiteral("Открыть файл"));
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("North"), QStringLiteral("South") }));
        QCOMPARE(routeList(w.get())->currentRow(), 0);
        // The last selection is the one compared, since it is what the editors are left showing.
        QCOMPARE(selected.last().first().value<QUuid>(), w->projectManager()->project().routes.first().id);
        QVERIFY(w->tabWidget()->isEnabled());
        QVERIFY(!w->isModified());
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" - ") + QDir::toNativeSeparators(file)));
        // In spite of the key's name the value is the whole path of the file, not its folder.
        QCOMPARE(QSettings().value(QStringLiteral("RouteSelector/LastProjectDir")).toString(), file);
    }

    void cancelledOpenChangesNothing()
    {
        auto w = newWindow();
        // Opens by path without a dialog, and leaves LastProjectDir unset, as the last check of
        // this test relies on.
        w->routeSelector()->openProjectFile(savedProject(QStringLiteral("one.stcr"), { QStringLiteral("Only") }));
        const QString title = w->windowTitle();
        // An empty name stands for a cancelled file dialog.
        answerNextFileDialog(QString());
        button(w.get(), "openProjectBtn")->click();
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Only") });
        QCOMPARE(w->windowTitle(), title);
        QVERIFY(!QSettings().contains(QStringLiteral("RouteSelector/LastProjectDir")));
    }

    // A file that breaks off in the middle replaces the project by a partial one. If the earlier
    // file name were kept, the next Save would put that remainder over good.stcr, so the test
    // compares its bytes before and after.
    void failedOpenThenSaveKeepsPreviousFile()
    {
        const QString good = savedProject(QStringLiteral("good.stcr"), { QStringLiteral("Original") });
        const QByteArray goodBytes = testhelpers::readFile(good);
        const QString broken = path(QStringLiteral("broken.stcr"));
        QVERIFY(testhelpers::writeFile(broken, kBrokenProject));

        auto w = newWindow();
        w->routeSelector()->openProjectFile(good);
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        openVia(w.get(), broken);
        // The file and why, in the user's language.
        QCOMPARE(text,
            QStringLiteral("В проектном файле есть ошибки.\n") + QDir::toNativeSeparators(broken)
                + QStringLiteral("\nУ маршрута 2 нет правильного идентификатора."));
        // The second entry is the route at which reading stopped. It is in the list, but without a
        // name.
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("Kept"), QString() }));
        QVERIFY(routeList(w.get())->styleSheet().contains(QStringLiteral("red")));
        // What was read of the rejected file is saved nowhere: it is marked,
        // the title names no file, and Save asks for a name.
        QVERIFY(w->isModified());
        QCOMPARE(w->windowTitle(), QStringLiteral("[*] Stopcaster 1.21"));
        QCOMPARE(w->routeSelector()->fileName(), QString());

        // The caption proves that Save, with no file name to write to, went on to ask for one. The
        // empty answer cancels it.
        QString caption;
        answerNextFileDialog(QString(), &caption);
        button(w.get(), "saveProjectBtn")->click();
        QCOMPARE(caption, QStringLiteral("Сохранить проект"));
        QCOMPARE(testhelpers::readFile(good), goodBytes);
    }

    void unreadableOpenKeepsProjectAndMark()
    {
        auto w = newWindow();
        const QString good = savedProject(QStringLiteral("kept.stcr"), { QStringLiteral("Mine") });
        w->routeSelector()->openProjectFile(good);
        button(w.get(), "addRouteBtn")->click();
        QVERIFY(w->isModified());

        // The messages name the file and say what became of it.
        QString text;
        // The error box is armed from within the answer to the question. Both are message boxes,
        // so arming it at once could let it take the question instead.
        testhelpers::answerUnsavedChanges(QMessageBox::Discard, [&] { answerNextMessageBox(QMessageBox::Ok, &text); });
        const QString absent = path(QStringLiteral("absent.stcr"));
        w->routeSelector()->openProjectFile(absent);
        QCOMPARE(text, QDir::toNativeSeparators(absent) + QStringLiteral("\nФайл не найден."));
        // Two routes: the one from the file and the one added by the button.
        QCOMPARE(routeNames(w.get()).size(), 2);
        QCOMPARE(w->routeSelector()->fileName(), good);
        QVERIFY(w->isModified());

        // A file that is not Lua announces an opening but changes nothing.
        const QString junk = path(QStringLiteral("junk.stcr"));
        QVERIFY(testhelpers::writeFile(junk, "project = {\n  this is not lua {{{"));
        testhelpers::answerUnsavedChanges(QMessageBox::Discard, [&] { answerNextMessageBox(QMessageBox::Ok, &text); });
        w->routeSelector()->openProjectFile(junk);
        // The heading, the path and the line number come from the program, while the words after
        // the colon are Lua's own, of which just one is checked.
        QVERIFY2(
            text.startsWith(QStringLiteral("В проектном файле есть ошибки.\n%1\nLua не смог загрузить его, строка 2: ")
                                .arg(QDir::toNativeSeparators(junk))),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("expected")), qPrintable(text));
        QCOMPARE(routeNames(w.get()).size(), 2);
        QVERIFY(w->isModified());
        QCOMPARE(w->routeSelector()->fileName(), good);
    }

    // A file that Lua does not run, or that assigns no project, leaves the
    // project as it was: the route selected, the branch and the stop shown
    // stay, and nothing is announced as selected.
    void failedLuaKeepsTheSelection_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("syntax error") << QByteArray("project = {\n  this is not lua {{{");
        QTest::newRow("no project table") << QByteArray("route = {}");
        // This compiles, since joining nil to a number with .. fails only when it is run, so it
        // takes a different path from the syntax error above.
        QTest::newRow("an error while running") << QByteArray("project = nil .. 1");
    }

    void failedLuaKeepsTheSelection()
    {
        QFETCH(QByteArray, text);
        // Both routes get the same stop names, each stop with an identifier of its own, in the
        // reverse branch alone.
        cProjectManager saved;
        for (const char *name : { "North", "South" }) {
            cRoute route = makeRoute(QString::fromLatin1(name));
            for (const char *stop : { "First", "Second" }) {
                cStop s;
                s.id = QUuid::createUuid();
                s.name = QString::fromLatin1(stop);
                route.reverse.stops << s;
            }
            saved.document()->records().routes << route;
        }
        const QString good = path(QStringLiteral("two routes.stcr"));
        QVERIFY(saved.saveProject(good));
        auto w = newWindow();
        w->routeSelector()->openProjectFile(good);
        QListWidget *list = routeList(w.get());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(list->currentRow(), 1);
        // Second route, reverse branch, second stop: none is the first of its kind, so a view that
        // was rebuilt and fell back to the first entry would fail the checks below.
        const QUuid stop = saved.project().routes.at(1).reverse.stops.at(1).id;
        w->stopEditor()->showBranchStop(true, stop);
        auto *stops = w->stopEditor()->findChild<QListView *>(QStringLiteral("stopList"));
        auto *name = w->stopEditor()->findChild<QLineEdit *>(QStringLiteral("stopNameEdit"));
        QCOMPARE(name->text(), QStringLiteral("Second"));

        const QString bad = path(QStringLiteral("bad.stcr"));
        QVERIFY(testhelpers::writeFile(bad, text));
        // Made after the selection above, so it counts just what the failed opening announces.
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        QString message;
        answerNextMessageBox(QMessageBox::Ok, &message);
        w->routeSelector()->openProjectFile(bad);
        QVERIFY2(message.contains(QDir::toNativeSeparators(bad)), qPrintable(message));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *> { list->item(1) });
        // The slider shows 1 for the reverse branch, the one chosen through showBranchStop(true,
        // ...).
        QCOMPARE(w->stopEditor()->findChild<QSlider *>(QStringLiteral("isReverse"))->value(), 1);
        QCOMPARE(stops->currentIndex().row(), 1);
        QCOMPARE(name->text(), QStringLiteral("Second"));
        QCOMPARE(w->routeSelector()->fileName(), good);
        QVERIFY(!w->isModified());
    }

    // Opening and importing a file that takes long: the busy indicator shows
    // while the event loop goes on, and Cancel stops the reading and changes
    // nothing; past its deadline the reading fails and says so.
    void slowFile_data()
    {
        QTest::addColumn<int>("command"); // 0: open, 1: import of a Lua route
        QTest::addColumn<int>("cancel"); // 0: not, 1: by its button, 2: by the Escape key
        QTest::newRow("open, cancelled") << 0 << 1;
        QTest::newRow("open, escaped") << 0 << 2;
        QTest::newRow("open past its deadline") << 0 << 0;
        QTest::newRow("import, cancelled") << 1 << 1;
        QTest::newRow("import past its deadline") << 1 << 0;
    }

    void slowFile()
    {
        QFETCH(int, command);
        QFETCH(int, cancel);
        // The limits are static and hold for the whole process. The old ones are kept here and set
        // back as soon as the command has returned, or later tests would read with a deadline of
        // 1.5 seconds.
        const cLuaState::Limits limits = cLuaState::limits();
        cLuaState::Limits lowered = limits;
        // Long enough for the indicator to show first.
        lowered.deadlineMs = 1500;
        cLuaState::setLimits(lowered);

        auto w = newWindow();
        const QString good = savedProject(QStringLiteral("before.stcr"), { QStringLiteral("Before") });
        w->routeSelector()->openProjectFile(good);
        QVERIFY(!w->isModified());
        const QString slow = path(command == 0 ? QStringLiteral("slow.stcr") : QStringLiteral("slow.lua"));
        // The prefix doubles a one-letter string 25 times to 2^25 bytes, and t is that string with
        // one letter more. So s < t stays true and the loop ends by Cancel or the deadline alone;
        // the assignment after it is not reached.
        QVERIFY(testhelpers::writeFile(slow, QByteArray(kSlowPrefix) + (command == 0 ? "project = {}" : "route = {}")));

        QSignalSpy opened(w->projectManager(), &cProjectManager::projectOpened);
        bool indicated = false;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *busy = qobject_cast<QProgressDialog *>(modal);
            if (!busy)
                return false;
            // A maximum of 0 makes a QProgressDialog show a busy bar without a percentage. The
            // label has to name the file being read.
            indicated = busy->labelText().contains(QDir::toNativeSeparators(slow)) && busy->maximum() == 0
                && testhelpers::titleFits(busy);
            // Through the indicator's window, as the user's click and key arrive.
            auto *cancelButton = busy->findChild<QPushButton *>();
            if (cancel == 1)
                QTest::mouseClick(
                    busy->windowHandle(), Qt::LeftButton, {}, cancelButton->mapTo(busy, cancelButton->rect().center()));
            else if (cancel == 2)
                QTest::keyClick(busy->windowHandle(), Qt::Key_Escape);
            // Also true when nothing is cancelled: the indicator then stays until the deadline
            // ends the reading.
            return true;
        });
        // A click on the window while the file is read reaches nothing. It
        // comes once the file dialog has gone, so the reading has begun, and
        // before the indicator shows.
        bool clicked = false;
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        answerNextFileDialog(slow, nullptr, [&]() {
            QTest::mouseClick(button(w.get(), "addRouteBtn"), Qt::LeftButton);
            clicked = true;
        });
        // In the import menu action 0 is for Evt files and action 1 for Lua files.
        if (command == 0)
            button(w.get(), "openProjectBtn")->click();
        else
            button(w.get(), "importRouteBtn")->menu()->actions().at(1)->trigger();
        cLuaState::setLimits(limits);

        QVERIFY(indicated);
        QVERIFY(clicked);
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        // Still one route, so the click on the add button in the meantime was swallowed and not
        // merely delayed until the reading ended.
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Before") });
        QCOMPARE(routeNames(w.get()), QStringList { QStringLiteral("Before") });
        QCOMPARE(w->routeSelector()->fileName(), good);
        QVERIFY(!w->isModified());
        if (cancel) {
            // Nothing was read, so nothing is announced or reported, and a
            // cancel is no error.
            QCOMPARE(opened.count(), 0);
            QVERIFY2(text.isEmpty(), qPrintable(text));
            QCOMPARE(routeList(w.get())->styleSheet(), QString());
            // The message box answer was not needed. This removes it, and the count of 1 confirms
            // that it was still waiting.
            QCOMPARE(testhelpers::cancelModalWaits(), 1);
            return;
        }
        // The 1500 ms set above, shown to the user in seconds.
        const QString reason = QStringLiteral("Чтение файла заняло больше 1.5 с.");
        if (command == 0) {
            // An opening that fails on its deadline is still announced, while a failed import
            // announces no opening.
            QCOMPARE(opened.count(), 1);
            QCOMPARE(text,
                QStringLiteral("В проектном файле есть ошибки.\n") + QDir::toNativeSeparators(slow) + QLatin1Char('\n')
                    + reason);
        } else {
            QCOMPARE(opened.count(), 0);
            QCOMPARE(text, QStringLiteral("Не удалось импортировать маршрут в проект:\n") + reason);
        }
    }

    void saveAsAndFailedSave()
    {
        auto w = newWindow();
        button(w.get(), "addRouteBtn")->click();
        const QString file = path(QStringLiteral("saved as.stcr"));
        answerNextFileDialog(file);
        button(w.get(), "saveAsProjectBtn")->click();
        QVERIFY(QFile::exists(file));
        QVERIFY(!w->isModified());
        QVERIFY(w->windowTitle().endsWith(QDir::toNativeSeparators(file)));

        button(w.get(), "addRouteBtn")->click();
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        // The folder does not exist, so the file cannot be created whatever the rights of the user
        // running the test.
        const QString missing = path(QStringLiteral("missing folder/x.stcr"));
        answerNextFileDialog(missing);
        button(w.get(), "saveAsProjectBtn")->click();
        // The file and the system's reason; the folder for the next dialog
        // stays the one of the file saved last.
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Не удалось сохранить проект."));
        QCOMPARE(lines.at(1), QDir::toNativeSeparators(missing));
        QVERIFY2(lines.at(2).contains(QStringLiteral("No such file or directory")), qPrintable(lines.at(2)));
        QCOMPARE(QSettings().value(QStringLiteral("RouteSelector/LastProjectDir")).toString(), file);
        // The failed save tints the list, which the later successful one has to take back.
        QVERIFY(routeList(w.get())->styleSheet().contains(QStringLiteral("#FFF5F5")));
        QVERIFY(w->isModified());
        QVERIFY(w->windowTitle().endsWith(QDir::toNativeSeparators(file)));

        // Save writes to the file name kept from Save as, and clears the look.
        button(w.get(), "saveProjectBtn")->click();
        QVERIFY(routeList(w.get())->styleSheet().isEmpty());
        QVERIFY(!w->isModified());
        // A second manager reads the file back. Two routes mean that the one added after the first
        // save was written too.
        cProjectManager check;
        QVERIFY(check.openProject(file));
        QCOMPARE(check.project().routes.size(), 2);
    }

    // Saving a large project runs off the GUI thread behind the busy
    // indicator, with the user's input held back. Cancel leaves the old file
    // and the unsaved-changes mark; a save that ends is announced as usual.
    // The editor's Save with each step of the write failing in turn: each
    // time the error is shown, the file is byte for byte what it was, nothing
    // else is left beside it, and the project stays marked as unsaved.
    void saveFailingAtEveryStep()
    {
        // A folder of its own, because the check below lists everything in it and the shared
        // folder holds files of other tests.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("steps.stcr"));
        cProjectManager pm;
        pm.document()->records().routes << makeRoute(QStringLiteral("Original"));
        int reached = 0;
        // A dry run: returning false lets each step go on, so this just counts how many steps one
        // save takes. That number bounds the loop below.
        storage::setFaultForTesting([&reached](storage::Step) {
            ++reached;
            return false;
        });
        QVERIFY(pm.saveProject(file));
        storage::setFaultForTesting({});
        QVERIFY(reached >= 5);
        const QByteArray old = testhelpers::readFile(file);

        auto w = newWindow();
        w->routeSelector()->openProjectFile(file);
        button(w.get(), "addRouteBtn")->click();
        for (int failing = 1; failing <= reached; ++failing) {
            int step = 0;
            // Returns true, which makes a step fail, just at the step whose turn it is. With
            // `failing` at 3 the first two steps go through and the third fails.
            storage::setFaultForTesting([&step, failing](storage::Step) { return ++step == failing; });
            QString text;
            answerNextMessageBox(QMessageBox::Ok, &text);
            button(w.get(), "saveProjectBtn")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 20000);
            // The hook refers to `step`, which ends with this turn of the loop, so it has to be
            // removed here and not after the loop.
            storage::setFaultForTesting({});
            QVERIFY2(text.startsWith(QStringLiteral("Не удалось сохранить проект.\n")), qPrintable(text));
            QCOMPARE(testhelpers::readFile(file), old);
            // A copy written beside the project and left there by a failed save would show in this
            // list.
            QCOMPARE(testhelpers::filesIn(dir.path()), QStringList { QStringLiteral("steps.stcr") });
            QVERIFY(w->isModified());
        }
        // With the hook gone the same command succeeds, so the failures have left nothing behind
        // that blocks a save.
        button(w.get(), "saveProjectBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isModified(), 20000);
        QVERIFY(testhelpers::readFile(file) != old);
    }

    void slowSave_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("to its end") << false;
    }

    void slowSave()
    {
        QFETCH(bool, cancel);
        auto w = newWindow();
        const QString file = savedProject(QStringLiteral("large.stcr"), { QStringLiteral("Before") });
        w->routeSelector()->openProjectFile(file);
        const QByteArray old = testhelpers::readFile(file);
        // Some 200,000 stops, whose save is moreover held at the opening of
        // its file until the indicator is up, however fast the machine.
        QList<cRoute> &routes = w->projectManager()->document()->records().routes;
        for (int r = 0; r < 1000; ++r) {
            cRoute route = makeRoute(QStringLiteral("Route %1").arg(r));
            for (cBranch *branch : { &route.direct, &route.reverse }) {
                for (int i = 0; i < 100; ++i) {
                    cStop stop;
                    stop.id = QUuid::createUuid();
                    stop.name = QStringLiteral("Stop %1-%2").arg(r).arg(i);
                    stop.full_name = QStringLiteral("Street %1, stop %2").arg(r).arg(i);
                    stop.lon = 37.4 + r * 0.001 + i * 0.0001234567;
                    stop.lat = 55.6 + r * 0.0007 + i * 0.0002345678;
                    stop.sound = QStringLiteral("/sounds/%1/%2.mp3").arg(r).arg(i);
                    branch->stops << stop;
                }
            }
            routes << route;
        }
        button(w.get(), "addRouteBtn")->click();
        // 1002 routes: Before, the thousand made here and the one added by the button.
        const int routeCount = routes.size();
        QVERIFY(w->isModified());

        QSignalSpy saved(w->projectManager(), &cProjectManager::projectSaved);
        QSemaphore shown;
        storage::setFaultForTesting([&shown](storage::Step step) {
            // Waits on the worker thread alone. The release comes from the GUI thread, so waiting
            // there would hold up the very callback that ends the wait. Releasing again right
            // after the acquire leaves the gate open for a further opening.
            if (step == storage::Step::Open && QThread::currentThread() != qApp->thread()) {
                shown.acquire();
                shown.release();
            }
            return false;
        });
        QString label;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *busy = qobject_cast<QProgressDialog *>(modal);
            if (!busy)
                return false;
            label = busy->labelText();
            // Input to the main window reaches nothing meanwhile.
            QPushButton *add = button(w.get(), "addRouteBtn");
            // Sent to the window and not to the button, as real input arrives, with the button's
            // centre turned into window coordinates. The unchanged route count below shows that it
            // had no effect.
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, add->mapTo(w.get(), add->rect().center()));
            if (cancel) {
                auto *cancelButton = busy->findChild<QPushButton *>();
                QTest::mouseClick(
                    busy->windowHandle(), Qt::LeftButton, {}, cancelButton->mapTo(busy, cancelButton->rect().center()));
            } else {
                // Closing the window meanwhile is refused, without a question.
                QCloseEvent close;
                QCoreApplication::sendEvent(w->windowHandle(), &close);
            }
            // Comes last, so the cancel or the close request has been delivered while the save
            // still stands at the opening of its file.
            shown.release();
            return true;
        });
        // A trap for a question that must not come: if the window did ask about exiting, the text
        // would be filled and the check below would fail.
        QString exitQuestion;
        QPointer<QTimer> exitAnswer = answerNextMessageBox(QMessageBox::Yes, &exitQuestion);
        button(w.get(), "saveProjectBtn")->click();
        storage::setFaultForTesting({});
        QVERIFY2(exitQuestion.isEmpty(), qPrintable(exitQuestion));
        // Unused, so it has to go before cleanup() counts. A timer that is already gone leaves the
        // pointer null.
        delete exitAnswer.data();
        QVERIFY(w->isVisible());

        QCOMPARE(label, QStringLiteral("Сохранение %1...").arg(QDir::toNativeSeparators(file)));
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        QCOMPARE(w->projectManager()->project().routes.size(), routeCount);
        QCOMPARE(routeList(w.get())->styleSheet(), QString());
        QCOMPARE(w->routeSelector()->fileName(), file);
        // No file but the project's is left in its folder.
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("large.stcr*") }, QDir::Files),
            QStringList { QStringLiteral("large.stcr") });
        if (cancel) {
            // Byte for byte the old file, although the save had already started.
            QCOMPARE(testhelpers::readFile(file), old);
            QCOMPARE(saved.count(), 0);
            QVERIFY(w->isModified());
            return;
        }
        QCOMPARE(saved.count(), 1);
        QVERIFY(!w->isModified());
        cProjectManager check;
        QVERIFY(check.openProject(file));
        QCOMPARE(check.project().routes.size(), routeCount);
    }

    void addNamesAndRenames()
    {
        auto w = newWindow();
        QSignalSpy added(w->routeSelector(), &cRouteSelector::routeAdded);
        for (int i = 0; i < 3; ++i)
            button(w.get(), "addRouteBtn")->click();
        // The first route gets the plain name and later ones the lowest number still free,
        // starting at 1.
        QCOMPARE(listTexts(w.get()),
            (QStringList { QStringLiteral("Новый маршрут"), QStringLiteral("Новый маршрут 1"),
                QStringLiteral("Новый маршрут 2") }));
        QCOMPARE(added.count(), 3);
        const cRoute &first = w->projectManager()->project().routes.first();
        QCOMPARE(first.base_text.current, QStringLiteral("Остановка: "));
        QCOMPARE(first.base_text.next, QStringLiteral("Следующая: "));
        QCOMPARE(first.base_text.last, QStringLiteral(". Конечная"));
        QCOMPARE(routeList(w.get())->currentRow(), 2);

        // Renaming in place stores the name and frees the old one.
        w->projectManager()->projectSaved();
        QSignalSpy changed(w->routeSelector(), &cRouteSelector::routeChanged);
        // Changing the item's text sends the same change signal of the list as an edit in place
        // does.
        routeList(w.get())->item(1)->setText(QStringLiteral("Ring road"));
        QCOMPARE(routeNames(w.get()).at(1), QStringLiteral("Ring road"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(w->isModified());
        button(w.get(), "addRouteBtn")->click();
        // The rename above freed this name, and it is given out again before number 3.
        QCOMPARE(listTexts(w.get()).last(), QStringLiteral("Новый маршрут 1"));

        // A name from the route editor reaches the list once.
        w->projectManager()->document()->records().routes[0].name = QStringLiteral("From editor");
        changed.clear();
        w->routeSelector()->routeChangedSlot(w->projectManager()->project().routes[0].id);
        QCOMPARE(listTexts(w.get()).first(), QStringLiteral("From editor"));
        QCOMPARE(changed.count(), 1);
        // The name is already the one in the list, so nothing is announced a second time. Without
        // that stop the list and the editor could go on answering each other's changes.
        w->routeSelector()->routeChangedSlot(w->projectManager()->project().routes[0].id);
        QCOMPARE(changed.count(), 1);
    }

    void deleteLastRouteClearsSelection()
    {
        auto w = newWindow();
        button(w.get(), "addRouteBtn")->click();
        const QUuid id = w->projectManager()->project().routes.first().id;
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        QSignalSpy deleted(w->routeSelector(), &cRouteSelector::routeDeleted);
        // Called by name through the meta-object, which reaches a slot whatever its access.
        QVERIFY(QMetaObject::invokeMethod(w->routeSelector(), "routeDeleteRequest"));
        QVERIFY(w->projectManager()->project().routes.isEmpty());
        QCOMPARE(routeList(w.get())->count(), 0);
        // Exactly one announcement, with a null identifier: this is how the editors learn that no
        // route is left to show.
        QCOMPARE(selected.count(), 1);
        QVERIFY(selected.first().first().value<QUuid>().isNull());
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.first().first().value<QUuid>(), id);
        QVERIFY(!w->tabWidget()->isEnabled());
    }

    void sharedIdentifiersStayApart()
    {
        // Two routes with one identifier, as importing one script twice gives.
        auto w = newWindow();
        const QUuid id = QUuid::createUuid();
        w->projectManager()->document()->records().routes << makeRoute(QStringLiteral("First"), id)
                                              << makeRoute(QStringLiteral("Second"), id);
        // The records were filled directly, so the signal is sent by hand to make the selector
        // build its list from them.
        emit w->projectManager()->projectOpened();
        // A search by identifier would find the first route and rename that one. The row has to
        // decide, here and in the deletion below.
        routeList(w.get())->item(1)->setText(QStringLiteral("Second renamed"));
        QCOMPARE(routeNames(w.get()), (QStringList { QStringLiteral("First"), QStringLiteral("Second renamed") }));
        routeList(w.get())->setCurrentRow(1);
        QVERIFY(QMetaObject::invokeMethod(w->routeSelector(), "routeDeleteRequest"));
        QCOMPARE(routeNames(w.get()), QStringList { QStringLiteral("First") });
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("First") });
    }

    // Each of two routes sharing an identifier is edited on both tabs as the
    // one selected in the list, and both are saved as edited.
    void sharedIdentifiersEditedOnBothTabs()
    {
        auto w = newWindow();
        const QUuid id = QUuid::createUuid();
        // The routes share an identifier but differ in name and in their one stop, so an edit that
        // lands in the wrong route can be seen.
        for (const QString &name : { QStringLiteral("First"), QStringLiteral("Second") }) {
            cRoute route = makeRoute(name, id);
            cStop stop;
            stop.id = QUuid::createUuid();
            stop.name = name + QStringLiteral(" stop");
            route.direct.stops << stop;
            w->projectManager()->document()->records().routes << route;
        }
        emit w->projectManager()->projectOpened();
        QListWidget *list = routeList(w.get());
        QWidget *stops = w->stopEditor();
        auto *stopList = stops->findChild<QListView *>(QStringLiteral("stopList"));
        // Starts with the second route, the one a search by identifier would miss.
        for (int row : { 1, 0 }) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            w->tabWidget()->setCurrentIndex(0);
            auto *name = w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
            name->setFocus();
            // Moves the cursor to the end without selecting, so the typed text is appended:
            // "Second" becomes "Second 1".
            name->end(false);
            QTest::keyClicks(name, QStringLiteral(" %1").arg(row));
            QTest::keyClicks(w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("shortNameEdit")),
                QStringLiteral("s%1").arg(row));

            w->tabWidget()->setCurrentIndex(1);
            // One stop before the button adds another. Had the first turn of the loop added its
            // stop to the wrong route, the second turn would find two here.
            QCOMPARE(stopList->model()->rowCount(), 1);
            QTest::mouseClick(stopList->viewport(), Qt::LeftButton, {},
                stopList->visualRect(stopList->model()->index(0, 0)).center());
            QTest::keyClicks(
                stops->findChild<QLineEdit *>(QStringLiteral("stopFullNameEdit")), QStringLiteral("full %1").arg(row));
            // The page writes typed text back from the event loop, which
            // runs between a user's keys and clicks.
            QCoreApplication::processEvents();
            stops->findChild<QToolButton *>(QStringLiteral("addStopBtn"))->click();
        }
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("First 0"), QStringLiteral("Second 1") }));

        // Renaming the first in the list while the second is shown leaves the
        // second's name alone, also at its next edit.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        // Changed and changed back, so the names end as they were while the editor has seen two
        // renames of a route it does not show.
        list->item(0)->setText(QStringLiteral("First 0 renamed"));
        list->item(0)->setText(QStringLiteral("First 0"));
        w->tabWidget()->setCurrentIndex(0);
        QTest::keyClick(w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("shortNameEdit")), Qt::Key_End);
        // Takes "s1" to "s", and the "1" typed next restores it. The value is the same in the end,
        // but the page has written its route back, which would bring a wrong name along if it had
        // picked one up.
        QTest::keyClick(w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("shortNameEdit")), Qt::Key_Backspace);
        QTest::keyClicks(
            w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("shortNameEdit")), QStringLiteral("1"));
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("First 0"), QStringLiteral("Second 1") }));

        const QString file = path(QStringLiteral("shared.stcr"));
        answerNextFileDialog(file);
        button(w.get(), "saveAsProjectBtn")->click();
        QVERIFY(!w->isModified());
        cProjectManager check;
        QVERIFY(check.openProject(file));
        QCOMPARE(check.project().routes.size(), 2);
        for (int row : { 0, 1 }) {
            // Read back by position, as the identifier does not tell the two apart. Row 1, for
            // example, has to be "Second 1" with short name "s1" and a first stop with full name
            // "full 1".
            const cRoute &route = check.project().routes.at(row);
            QCOMPARE(route.id, id);
            QCOMPARE(route.name, (row ? QStringLiteral("Second ") : QStringLiteral("First ")) + QString::number(row));
            QCOMPARE(route.short_name, QStringLiteral("s%1").arg(row));
            QCOMPARE(route.direct.stops.size(), 2);
            QCOMPARE(route.direct.stops.at(0).full_name, QStringLiteral("full %1").arg(row));
            QCOMPARE(route.direct.stops.at(1).name, QStringLiteral("Новая остановка"));
        }
    }

    // Whatever makes a route current, the editors show that route.
    void editorsFollowTheCurrentRoute()
    {
        auto w = newWindow();
        for (const char *name : { "A", "B", "C" })
            w->projectManager()->document()->records().routes << makeRoute(QString::fromLatin1(name));
        emit w->projectManager()->projectOpened();
        QListWidget *list = routeList(w.get());
        auto *name = w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        QCOMPARE(name->text(), QStringLiteral("A"));
        // An action and the name of the route that the editor must show after it.
        struct Step
        {
            std::function<void()> act;
            const char *shown;
        };
        // The steps build on each other: from A down to B, to the end at C, back to A, and then a
        // right click on the middle row, which makes it current just as a left click would.
        const Step steps[] = {
            { [&] { QTest::keyClick(list, Qt::Key_Down); }, "B" },
            { [&] { QTest::keyClick(list, Qt::Key_End); }, "C" },
            { [&] { QTest::keyClick(list, Qt::Key_Home); }, "A" },
            { [&] {
                 QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(1)).center());
             },
                "B" },
        };
        for (const Step &step : steps) {
            step.act();
            QCOMPARE(name->text(), QString::fromLatin1(step.shown));
            // The selected row has to follow the current one, since the two are kept apart in a
            // list widget and a stale selection would mark another route than the one shown.
            QCOMPARE(list->selectedItems(), QList<QListWidgetItem *> { list->currentItem() });
        }
        // An edit goes to the route shown.
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClick(name, Qt::Key_X);
        QCOMPARE(routeNames(w.get()), (QStringList { QStringLiteral("A"), QStringLiteral("Bx"), QStringLiteral("C") }));
    }

    void newRouteIsTheOnlySelected()
    {
        auto w = newWindow();
        QListWidget *list = routeList(w.get());
        for (int i = 0; i < 3; ++i) {
            button(w.get(), "addRouteBtn")->click();
            // Comparing the whole selection, not just the current row, shows that the earlier
            // route was deselected.
            QCOMPARE(list->selectedItems(), QList<QListWidgetItem *> { list->item(i) });
        }
        // The same script imported twice: the second copy is the one shown.
        const QString lua = path(QStringLiteral("twice.lua"));
        // routeToLua() gives the table alone, so the assignment in front makes it a script that
        // the import accepts.
        QVERIFY(testhelpers::writeFile(
            lua, (QStringLiteral("route =\n") + routeToLua(makeRoute(QStringLiteral("Twice")), true)).toLocal8Bit()));
        // Both copies carry the identifier from the script, so the new one has to be selected by
        // its place at the end of the list.
        for (int copy = 0; copy < 2; ++copy) {
            answerNextFileDialog(lua);
            button(w.get(), "importRouteBtn")->menu()->actions().at(1)->trigger();
            QCOMPARE(list->selectedItems(), QList<QListWidgetItem *> { list->item(list->count() - 1) });
        }
        QTest::keyClick(w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("nameEdit")), Qt::Key_End);
        QTest::keyClick(w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("nameEdit")), Qt::Key_2);
        // Skips the three routes added by the button. The typed 2 is in the second copy and the
        // first is unchanged.
        QCOMPARE(routeNames(w.get()).mid(3), (QStringList { QStringLiteral("Twice"), QStringLiteral("Twice2") }));
    }

    // The name's echo from the list leaves the cursor where the user types.
    void typingInTheMiddleOfAName()
    {
        auto w = newWindow();
        w->projectManager()->document()->records().routes << makeRoute(QStringLiteral("Original"));
        emit w->projectManager()->projectOpened();
        auto *name = w->routeEditor()->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        name->setFocus();
        // Between "Ori" and "ginal". Setting a line edit's text moves its cursor to the end, so if
        // the list's echo did that after the first letter, the result would be "OriAginalBC".
        name->setCursorPosition(3);
        QTest::keyClicks(name, QStringLiteral("ABC"));
        QCOMPARE(name->text(), QStringLiteral("OriABCginal"));
        QCOMPARE(name->cursorPosition(), 6);
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("OriABCginal") });
        QCOMPARE(routeNames(w.get()), QStringList { QStringLiteral("OriABCginal") });
    }

    // A project read as Windows-1251 says so in the title and is saved in
    // it; a character it lacks brings a question: Cancel leaves the file,
    // Save writes it in UTF-8.
    void saveInTheEncodingTheFileWasReadIn_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("cancelled") << false;
        QTest::newRow("saved in UTF-8") << true;
    }

    void saveInTheEncodingTheFileWasReadIn()
    {
        QFETCH(bool, utf8);
        cProject project;
        project.routes << makeRoute(QString::fromUtf8("Кольцо"));
        const QString file = path(QStringLiteral("cp1251.stcr"));
        // The expected bytes are made without the window: the project as Lua text, encoded by Qt's
        // codec.
        const QByteArray original = QTextCodec::codecForName("Windows-1251")->fromUnicode(projectToLua(project));
        QVERIFY(testhelpers::writeFile(file, original));
        auto w = newWindow();
        w->routeSelector()->openProjectFile(file);
        // The title names the encoding when it is not UTF-8; after the save in UTF-8 below it ends
        // with the path again.
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" - %1 (Windows-1251)").arg(QDir::toNativeSeparators(file))));

        // Saved as it was read.
        button(w.get(), "saveProjectBtn")->click();
        // The same bytes, so neither the encoding nor the layout of the file changes by opening
        // and saving it.
        QCOMPARE(testhelpers::readFile(file), original);

        // The check mark has no place in Windows-1251, while the Cyrillic letters before it do.
        // One such character is enough to bring up the question.
        w->projectManager()->document()->records().routes[0].name = QString::fromUtf8("Кольцо ✓");
        QString question;
        answerNextMessageBox(utf8 ? QMessageBox::Save : QMessageBox::Cancel, &question);
        button(w.get(), "saveProjectBtn")->click();
        QCOMPARE(question,
            QString::fromUtf8("Маршрут «Кольцо ✓»: в поле «Имя» есть символ «✓», которого нет в кодировке Windows-1251.\n"
                              "Проект нельзя сохранить в кодировке Windows-1251, в которой он был прочитан. "
                              "Сохранить его в UTF-8?"));
        // After Cancel the file is whole and the project keeps its encoding, so the next save will
        // ask again.
        if (!utf8) {
            QCOMPARE(testhelpers::readFile(file), original);
            QVERIFY(w->windowTitle().endsWith(QStringLiteral("(Windows-1251)")));
            return;
        }
        QVERIFY(testhelpers::readFile(file).contains(QString::fromUtf8("Кольцо ✓").toUtf8()));
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" - ") + QDir::toNativeSeparators(file)));
    }

    void saveAsAddsTheSuffix()
    {
        // A dot in the folder's name keeps Qt's own dialog from adding the
        // suffix itself.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("saved.projects")));
        const QString typed = path(QStringLiteral("saved.projects/no-suffix"));
        auto w = newWindow();
        button(w.get(), "addRouteBtn")->click();
        QString caption;
        answerNextFileDialog(typed, &caption);
        button(w.get(), "saveAsProjectBtn")->click();
        QCOMPARE(caption, QStringLiteral("Сохранить проект"));
        // The suffix is added to the name as typed, so no-suffix becomes no-suffix.stcr and the
        // dot in the folder's name does not count as one.
        const QString file = typed + QStringLiteral(".stcr");
        QVERIFY(QFileInfo::exists(file));
        // The file must not be written under the bare name as well.
        QVERIFY(!QFileInfo::exists(typed));
        QCOMPARE(w->routeSelector()->fileName(), file);
        QCOMPARE(QSettings().value(QStringLiteral("RouteSelector/LastProjectDir")).toString(), file);

        QVERIFY(!QFileInfo::exists(typed));
    }

    void deleteKeyDeletesTheRoute()
    {
        auto w = newWindow();
        for (const char *name : { "Alpha", "Beta", "Gamma" })
            w->projectManager()->document()->records().routes << makeRoute(QString::fromLatin1(name));
        emit w->projectManager()->projectOpened();
        QListWidget *list = routeList(w.get());
        QSignalSpy deleted(w->routeSelector(), &cRouteSelector::routeDeleted);
        // Keys reach a shortcut through the focus, which needs the active window.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        list->setFocus();
        // Opening made Alpha current, so one step down reaches Beta, the route that the next key
        // deletes.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(routeNames(w.get()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Gamma") }));
        QCOMPARE(deleted.count(), 1);

        // While a name is edited in place the key edits the name.
        QTest::keyClick(list, Qt::Key_F2);
        // The line edit exists in the viewport just while a name is being edited, so finding it
        // proves that F2 opened the editor.
        auto *editor = list->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        // The list takes the edited name from the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(routeNames(w.get()), (QStringList { QStringLiteral("lpha"), QStringLiteral("Gamma") }));
        // Still one deletion: the second press took the letter A from Alpha and did not reach the
        // list's shortcut.
        QCOMPARE(deleted.count(), 1);
    }

    void importsMarkProjectModified()
    {
        auto w = newWindow();
        w->routeSelector()->openProjectFile(savedProject(QStringLiteral("base.stcr"), { QStringLiteral("Base") }));
        QVERIFY(!w->isModified());

        const QString evt = path(QStringLiteral("r7.evt"));
        QVERIFY(testhelpers::writeFile(evt, kEvtRoute));
        // Made after the project was opened, so the names recorded are those of the import alone.
        const cAnnouncements announcements(w->projectManager());
        answerNextFileDialog(evt);
        button(w.get(), "importRouteBtn")->menu()->actions().at(0)->trigger();
        // An import announces an opening as well, so whatever listens to projectOpened runs here
        // too. The modified mark has to survive that.
        QCOMPARE(announcements.names(), (QStringList { QStringLiteral("opened"), QStringLiteral("imported") }));
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("Base"), QStringLiteral("Route 7") }));
        QCOMPARE(routeList(w.get())->currentRow(), 1);
        QVERIFY(w->isModified());
        QCOMPARE(QSettings().value(QStringLiteral("RouteSelector/LastImportDir")).toString(), evt);

        // The close question asks about the imported route.
        bool asked = false;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            asked = true;
            // No refuses the close, so close() returns false below and the window stays for the
            // Lua part.
            box->button(QMessageBox::No)->click();
            return true;
        });
        QVERIFY(!w->close());
        QVERIFY(asked);

        cRoute script = makeRoute(QStringLiteral("From Lua"));
        const QString lua = path(QStringLiteral("route.lua"));
        QVERIFY(testhelpers::writeFile(lua, (QStringLiteral("route =\n") + routeToLua(script, true)).toLocal8Bit()));
        // Sent by hand, it clears the mark without writing a file, so that the check at the end is
        // about the Lua import and not about the earlier one.
        w->projectManager()->projectSaved();
        answerNextFileDialog(lua);
        button(w.get(), "importRouteBtn")->menu()->actions().at(1)->trigger();
        QCOMPARE(listTexts(w.get()).last(), QStringLiteral("From Lua"));
        QCOMPARE(routeList(w.get())->currentRow(), 2);
        QVERIFY(w->isModified());
    }

    // The imports end in "…", as commands that ask for more do; each dialog
    // comes back with the filter that was chosen in it last, whatever the
    // other chose.
    void importDialogsKeepTheirFilters()
    {
        auto w = newWindow();
        const QList<QAction *> imports = button(w.get(), "importRouteBtn")->menu()->actions();
        QCOMPARE(imports.at(0)->text(), QStringLiteral("Импорт Evt-файла…"));
        QCOMPARE(imports.at(1)->text(), QStringLiteral("Импорт Lua-файла…"));
        const QString evt = path(QStringLiteral("filter.evt"));
        QVERIFY(testhelpers::writeFile(evt, kEvtRoute));
        const QString lua = path(QStringLiteral("filter.lua"));
        QVERIFY(testhelpers::writeFile(
            lua, (QStringLiteral("route =\n") + routeToLua(makeRoute(QStringLiteral("L")), true)).toLocal8Bit()));
        const QString allFiles = QStringLiteral("Все файлы (*.*)");

        // Opens the dialog of import `action`, answers it with `file` (none:
        // cancelled) after choosing `choose` (none: the filter shown), and
        // says which filter it came with.
        const auto importWith = [&](int action, const QString &file, const QString &choose) {
            QString shown;
            // The last callback gets the dialog before it is answered, so the filter can be read
            // as it came and then changed. The empty braces leave out the callback that runs after
            // the dialog has gone.
            answerNextFileDialog(file, nullptr, {}, [&](QFileDialog *dialog) {
                shown = dialog->selectedNameFilter();
                if (!choose.isEmpty())
                    dialog->selectNameFilter(choose);
            });
            imports.at(action)->trigger();
            return shown;
        };
        // Calls with an empty file cancel the dialog and just look at its filter. The Evt dialog,
        // set to all files in the first call, still leaves the Lua one at its own filter in the
        // second, and shows all files itself in the third.
        QCOMPARE(importWith(0, evt, allFiles), QStringLiteral("Evt файлы (*.evt)"));
        QCOMPARE(importWith(1, QString(), QString()), QStringLiteral("Lua файлы (*.lua)"));
        QCOMPARE(importWith(0, QString(), QString()), allFiles);
        QCOMPARE(importWith(1, lua, allFiles), QStringLiteral("Lua файлы (*.lua)"));
        QCOMPARE(importWith(1, QString(), QString()), allFiles);
        QCOMPARE(importWith(0, evt, QStringLiteral("Evt файлы (*.evt)")), allFiles);
        QCOMPARE(importWith(0, QString(), QString()), QStringLiteral("Evt файлы (*.evt)"));
        // Three of the seven calls gave a file, and each of those imported a route, whichever
        // filter was chosen.
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("Route 7"), QStringLiteral("L"),
                                         QStringLiteral("Route 7") }));
    }

    void failedImportReportsAndKeepsMark()
    {
        auto w = newWindow();
        w->routeSelector()->openProjectFile(savedProject(QStringLiteral("clean.stcr"), { QStringLiteral("Clean") }));
        const QString evt = path(QStringLiteral("three.evt"));
        // Each event list is one branch of the route. Three of them exceed the two directions that
        // a route has.
        QVERIFY(testhelpers::writeFile(evt, "<eventlist></eventlist><eventlist></eventlist><eventlist></eventlist>"));
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        answerNextFileDialog(evt);
        button(w.get(), "importRouteBtn")->menu()->actions().at(0)->trigger();
        QCOMPARE(text,
            QStringLiteral("Не удалось импортировать маршрут в проект:\nМаршрут должен иметь 1 или 2 ветки, но найдено "
                           "3 ветвей."));
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Clean") });
        // The failed import leaves the clean project unmarked; the second half below checks the
        // opposite, that a mark already there is not lost.
        QVERIFY(!w->isModified());

        // A Lua script that does not run imports nothing and says so;
        // unsaved changes made before stay marked.
        button(w.get(), "addRouteBtn")->click();
        const QString lua = path(QStringLiteral("broken.lua"));
        // The table is not closed, so Lua rejects the script before it runs.
        QVERIFY(testhelpers::writeFile(lua, "route = {"));
        answerNextMessageBox(QMessageBox::Ok, &text);
        answerNextFileDialog(lua);
        button(w.get(), "importRouteBtn")->menu()->actions().at(1)->trigger();
        QVERIFY(text.startsWith(QStringLiteral("Не удалось импортировать маршрут в проект:\n")));
        // The route from the file and the one added, with none from the script.
        QCOMPARE(routeNames(w.get()).size(), 2);
        QVERIFY(w->isModified());
    }

    void contextMenuOffersDeleteOnItemsOnly()
    {
        auto w = newWindow();
        button(w.get(), "addRouteBtn")->click();
        QListWidget *list = routeList(w.get());
        auto *menu = list->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        const QPoint onItem = list->visualItemRect(list->item(0)).center();
        // Five pixels above the lower edge. With a single route in the list, no item reaches down
        // there.
        const QPoint empty(5, list->viewport()->height() - 5);
        for (const auto &[point, deletable] : { std::pair { onItem, true }, std::pair { empty, false } }) {
            // Sends the request itself instead of a right click, so that the position alone
            // decides what is offered.
            emit list->customContextMenuRequested(point);
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(menu->actions().at(0)->isEnabled());
            QCOMPARE(menu->actions().at(1)->isEnabled(), deletable);
            // Hidden before the next turn, or the wait for the menu would be met by the one still
            // open.
            menu->hide();
        }
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Добавить"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Удалить"));
    }

    void unsavedChangesQuestion_data()
    {
        // `replaced` tells whether the command went through, `saved` whether the added route is on
        // disk afterwards. Three commands with four outcomes make twelve rows.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("saved");
        for (const char *command : { "new", "open", "command line" }) {
            const QByteArray c(command);
            QTest::newRow((c + ", cancel").constData())
                << QString::fromLatin1(command) << int(QMessageBox::Cancel) << true << false << false;
            QTest::newRow((c + ", discard").constData())
                << QString::fromLatin1(command) << int(QMessageBox::Discard) << true << true << false;
            QTest::newRow((c + ", save").constData())
                << QString::fromLatin1(command) << int(QMessageBox::Save) << true << true << true;
            QTest::newRow((c + ", save fails").constData())
                << QString::fromLatin1(command) << int(QMessageBox::Save) << false << false << false;
        }
    }

    // New, Open and a file from the command line ask before unsaved changes
    // are lost; a save that fails keeps the project and goes no further.
    void unsavedChangesQuestion()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, replaced);
        QFETCH(bool, saved);
        const QString mine = savedProject(QStringLiteral("mine.stcr"), { QStringLiteral("Mine") });
        const QString other = savedProject(QStringLiteral("other.stcr"), { QStringLiteral("Other") });
        auto w = newWindow();
        w->routeSelector()->openProjectFile(mine);
        button(w.get(), "addRouteBtn")->click();
        QVERIFY(w->isModified());
        // A folder where the file was: no save can replace it.
        if (!saveWorks)
            QVERIFY(QFile::remove(mine) && QDir().mkdir(mine));

        QString failure;
        // The failure box is armed once the question has been answered, and just when a save is
        // bound to fail; otherwise it would stay waiting.
        testhelpers::answerUnsavedChanges(QMessageBox::StandardButton(answer), [&] {
            if (!saveWorks)
                answerNextMessageBox(QMessageBox::Ok, &failure);
        });
        if (command == QLatin1String("new")) {
            button(w.get(), "newProjectBtn")->click();
        } else if (command == QLatin1String("open")) {
            // After Cancel or a failed save the file dialog does not come, so an answer armed for
            // it would be left over at cleanup().
            if (replaced)
                answerNextFileDialog(other);
            button(w.get(), "openProjectBtn")->click();
        } else {
            w->routeSelector()->openProjectFile(other);
        }

        // Not replaced, the project still has both its routes. A new project has none, and an
        // opened one has the route of the other file.
        const QStringList expected = !replaced ? QStringList { QStringLiteral("Mine"), QStringLiteral("Новый маршрут") }
            : command == QLatin1String("new") ? QStringList()
                                              : QStringList { QStringLiteral("Other") };
        QCOMPARE(routeNames(w.get()), expected);
        // Modified in two cases: the changes are still there, or the project is new and has not
        // been saved yet.
        QCOMPARE(w->isModified(), !replaced || command == QLatin1String("new"));
        QCOMPARE(failure.isEmpty(), saveWorks);
        if (!saveWorks) {
            QVERIFY(QFileInfo(mine).isDir());
            // The folder has to go, since the rows that follow save a project under this name
            // again.
            QVERIFY(QDir().rmdir(mine));
            return;
        }
        cProjectManager check;
        QVERIFY(check.openProject(mine));
        // Two routes if the answer was Save. After Discard or Cancel the file still has the one it
        // started with.
        QCOMPARE(check.project().routes.size(), saved ? 2 : 1);
    }

    void newProjectClearsEverything()
    {
        auto w = newWindow();
        w->routeSelector()->openProjectFile(savedProject(QStringLiteral("n.stcr"), { QStringLiteral("A") }));
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        button(w.get(), "newProjectBtn")->click();
        QCOMPARE(routeList(w.get())->count(), 0);
        QVERIFY(w->projectManager()->project().routes.isEmpty());
        // One announcement for the emptied list, not one for each route removed.
        QCOMPARE(selected.count(), 1);
        // No file name follows in the title, so the next Save has to ask for one.
        QCOMPARE(w->windowTitle(), QStringLiteral("[*] Stopcaster 1.21"));
        QVERIFY(w->isModified());
    }
};

// The translators are in place before the tests make their windows, since the expected texts are
// the translated ones, and they are deleted after qExec() has returned. The test object is made
// after the application and destroyed before it.
int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    tst_routeselector test;
    const int result = QTest::qExec(&test, argc, argv);
    qDeleteAll(translators);
    return result;
}
#include "tst_routeselector.moc"
