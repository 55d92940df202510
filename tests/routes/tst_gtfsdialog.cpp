/*
 * Drives the GTFS import of the main window from the menu entry to the finished project. A test
 * writes a feed to a temporary folder, opens a saved project of one route, arms answers to the
 * coming dialogs and then triggers the import action; the answers have to be armed first, because
 * the modal dialogs run inside that call. The armed callbacks copy what they see into locals of
 * the test, which are compared afterwards with the route list, the project's records and the
 * modified mark. Where a test needs the reading to be under way, it holds the reader thread at its
 * first progress report. After each test, cleanup() requires that no armed answer is left.
 */
#include "cgtfsdialog.h"
#include "gtfsthread.h"
#include "gtfstesthelpers.h"
#include "routestesting.h"
#include "testhelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QMessageBox>
#include <QtTest>

using namespace routestesting;
using testhelpers::answerNextFileDialog;
using testhelpers::answerNextMessageBox;

namespace {

// Long names of the feed's routes 7 and К. One holds a comma and the other quotation marks, which
// a CSV file can carry only in quoted fields, so a reader that merely splits at commas would not
// give these texts.
const QString kR1 = QStringLiteral("Вокзал — Конечная, через рынок");
const QString kR2 = QStringLiteral("Кольцевой \"Малый\"");

// The dock's "Import GTFS feed…" entry, found by its text as a user finds it.
QAction *gtfsAction(cMainWindow *w)
{
    // The text compared is the Russian one, so without the Russian translation in place no entry
    // matches and the result is null.
    for (QAction *action : button(w, "importRouteBtn")->menu()->actions()) {
        if (action->text() == QStringLiteral("Импорт набора данных GTFS…"))
            return action;
    }
    return nullptr;
}

// Answers the next route dialog by running `choose` on it.
void onRouteDialog(std::function<void(cGtfsDialog *)> choose)
{
    // `choose` is captured by value because the dialog comes after this function has returned.
    // Returning false declines a window of another kind, so answers for the file dialog, the
    // progress and message boxes can be armed side by side, in whatever order.
    testhelpers::onNextModal([choose](QWidget *modal) {
        auto *dialog = qobject_cast<cGtfsDialog *>(modal);
        if (!dialog)
            return false;
        choose(dialog);
        return true;
    });
}

// Gives the visible rows from top to bottom, the cells of a row joined by a bar. An empty cell
// leaves two bars together: route 15, which has no long name, reads "15||1|0|0".
QStringList shownRows(cGtfsDialog *dialog)
{
    QStringList rows;
    for (int row = 0; row < testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->topLevelItem(row);
        // The filter hides rows instead of removing them, so topLevelItemCount() still counts
        // those that do not match.
        if (item->isHidden())
            continue;
        QStringList cells;
        for (int column = 0; column < testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->columnCount(); ++column)
            cells << item->text(column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Adds the route to the selection and leaves the others chosen. The short name has to match
// exactly one row, which is why the test with two routes 15 looks up its pair itself. A failed
// QCOMPARE returns from this helper alone; the caller goes on with the failure recorded.
void choose(cGtfsDialog *dialog, const QString &shortName)
{
    const QList<QTreeWidgetItem *> items
        = testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->findItems(shortName, Qt::MatchExactly, 0);
    QCOMPARE(items.size(), 1);
    items.first()->setSelected(true);
}

} // namespace

class tst_gtfsdialog : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is removed with the test object. Tests that share a
    // name, such as base.stcr or feed.zip, write the file anew before they use it.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A window with a saved project of one route, so that an import is the
    // only change.
    std::unique_ptr<cMainWindow> windowWithProject()
    {
        auto w = newWindow();
        cProjectManager pm;
        pm.document()->records().routes << makeRoute(QStringLiteral("Base"));
        const QString file = path(QStringLiteral("base.stcr"));
        // On failure QVERIFY returns without a value, which does not compile in a function with a
        // result, so it stands in a lambda. The failure is recorded, but this method continues.
        [&] { QVERIFY(pm.saveProject(file)); }();
        w->routeSelector()->openProjectFile(file);
        [&] { QVERIFY(!w->isModified()); }();
        return w;
    }

private slots:
    // The count is of answers still waiting for a window. A test that arms an answer for a box it
    // expects not to come must therefore take that answer away before it ends.
    void cleanup() { QCOMPARE(testhelpers::cancelModalWaits(), 0); }

    void importsChosenRoutes()
    {
        auto w = windowWithProject();
        const QString feed = path(QStringLiteral("feed.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::sampleFeed()));

        QStringList listed, filtered;
        QString chosen;
        // Starts with the value that fails the check below, so that a route dialog that never came
        // is not mistaken for a disabled OK button.
        bool okBefore = true;
        onRouteDialog([&](cGtfsDialog *dialog) {
            listed = shownRows(dialog);
            okBefore = testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")
                           ->button(QDialogButtonBox::Ok)
                           ->isEnabled();
            // Lower case on purpose: the word stands capitalised in the long name of route К, so
            // the match has to ignore case and look beyond the short name.
            testhelpers::formPart<QLineEdit>(dialog, "filterEdit")->setText(QStringLiteral("кольц"));
            filtered = shownRows(dialog);
            choose(dialog, QStringLiteral("К"));
            // A route chosen under one filter stays chosen under the next.
            testhelpers::formPart<QLineEdit>(dialog, "filterEdit")->setText(QStringLiteral("7"));
            choose(dialog, QStringLiteral("7"));
            chosen = testhelpers::formPart<QLabel>(dialog, "selectionLabel")->text();
            testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Armed last but used first: the import asks for the file before it shows the routes.
        answerNextFileDialog(feed);
        QAction *action = gtfsAction(w.get());
        QVERIFY(action);
        action->trigger();

        // The rows keep the feed's order. Route 99 has no trips and shows zero in all three number
        // columns.
        QCOMPARE(listed,
            (QStringList { QStringLiteral("7|%1|3|2|0").arg(kR1), QStringLiteral("К|%1|0|0|6").arg(kR2),
                QStringLiteral("15||1|0|0"), QStringLiteral("99|Без рейсов|0|0|0") }));
        QVERIFY(!okBefore);
        QCOMPARE(filtered, QStringList { QStringLiteral("К|%1|0|0|6").arg(kR2) });
        QCOMPARE(chosen, QStringLiteral("Выбрано 2 маршрута"));

        // Appended in the order of the feed, the first of them selected.
        QCOMPARE(listTexts(w.get()), (QStringList { QStringLiteral("Base"), QStringLiteral("7 ") + kR1, QStringLiteral("К ") + kR2 }));
        QCOMPARE(routeNames(w.get()), listTexts(w.get()));
        QCOMPARE(routeList(w.get())->currentRow(), 1);
        // Index 0 is Base, which was there before, so the first imported route, 7, is at 1.
        const cRoute &r1 = w->projectManager()->project().routes.at(1);
        QCOMPARE(r1.direct.stops.size(), 4);
        QCOMPARE(r1.reverse.stops.size(), 4);
        QCOMPARE(r1.base_text.current, QStringLiteral("Остановка: "));
        QVERIFY(w->isModified());
        // The key speaks of a folder, but the value is the path of the chosen file itself.
        QCOMPARE(QSettings().value(QStringLiteral("RouteSelector/LastImportDir")).toString(), feed);
    }

    // The route without trips is listed but cannot be chosen, neither alone
    // nor with all the others, so that the import of those goes through.
    void routeWithoutTripsCannotBeChosen()
    {
        auto w = windowWithProject();
        const QString feed = path(QStringLiteral("feed.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::sampleFeed()));

        bool disabled = false;
        QStringList tips;
        bool clickedChosen = true;
        QStringList chosen;
        onRouteDialog([&](cGtfsDialog *dialog) {
            const QList<QTreeWidgetItem *> items = testhelpers::formPart<QTreeWidget>(dialog, "routeTable")
                                                       ->findItems(QStringLiteral("99"), Qt::MatchExactly, 0);
            QTreeWidgetItem *empty = items.value(0);
            if (!empty)
                return;
            disabled = empty->isDisabled();
            for (int column = 0; column < testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->columnCount();
                 ++column)
                tips << empty->toolTip(column);
            QWidget *viewport = testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->viewport();
            // Item views take mouse events on their viewport, and visualItemRect() is in the
            // viewport's coordinates, so the click goes there and not to the table widget.
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->visualItemRect(empty).center());
            clickedChosen = !dialog->selectedRouteIds().isEmpty();
            testhelpers::formPart<QTreeWidget>(dialog, "routeTable")->setFocus();
            // Ctrl+A takes in whatever the table lets be selected. It must leave out the disabled
            // row, or OK would try to import a route without trips.
            QTest::keyClick(testhelpers::formPart<QTreeWidget>(dialog, "routeTable"), Qt::Key_A, Qt::ControlModifier);
            chosen = dialog->selectedRouteIds();
            testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // An error would come in a message box.
        QString error;
        answerNextMessageBox(QMessageBox::Ok, &error);
        answerNextFileDialog(feed);
        gtfsAction(w.get())->trigger();

        QCOMPARE(error, QString());
        // The one wait left is the message box answer armed above: no box came to use it. The call
        // also removes it, so that cleanup() finds none.
        QCOMPARE(testhelpers::cancelModalWaits(), 1);
        QVERIFY(disabled);
        // One tooltip for each column, so the reason shows wherever in the row the pointer rests.
        QCOMPARE(tips.size(), 5);
        QCOMPARE(tips.filter(QStringLiteral(
                                 "У этого маршрута нет рейсов в наборе данных, поэтому его нельзя импортировать."))
                     .size(),
            5);
        QVERIFY(!clickedChosen);
        QCOMPARE(chosen, (QStringList { QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3") }));
        // Four are Base and R1 to R3. The last one's text is left out of the comparison that
        // follows.
        QCOMPARE(listTexts(w.get()).size(), 4);
        QCOMPARE(listTexts(w.get()).mid(0, 3), (QStringList { QStringLiteral("Base"), QStringLiteral("7 ") + kR1, QStringLiteral("К ") + kR2 }));
        QVERIFY(w->isModified());
    }

    // Two routes of one short name that run one direction each: the join
    // is offered and on while both are chosen, off and not offered
    // otherwise. Joined they make one route with both branches; not joined,
    // two routes whose scripts are kept apart by a short name of their own,
    // which a note says.
    void joinOfRoutesOfOneShortName_data()
    {
        QTest::addColumn<bool>("join");
        QTest::newRow("joined") << true;
        QTest::newRow("kept apart") << false;
    }

    void joinOfRoutesOfOneShortName()
    {
        QFETCH(bool, join);
        auto w = windowWithProject();
        const QString feed = path(QStringLiteral("pair.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::joinableFeed()));

        // Whether the join is offered, and on, after each change of the choice.
        QStringList states;
        onRouteDialog([&](cGtfsDialog *dialog) {
            auto *table = testhelpers::formPart<QTreeWidget>(dialog, "routeTable");
            auto *box = testhelpers::formPart<QCheckBox>(dialog, "joinBox");
            const auto state = [&]() {
                // One entry per call, for example "offered on" for a box that is enabled and
                // checked.
                states << QStringLiteral("%1 %2").arg(box->isEnabled() ? "offered" : "-", box->isChecked() ? "on" : "off");
            };
            const QList<QTreeWidgetItem *> pair = table->findItems(QStringLiteral("15"), Qt::MatchExactly, 0);
            QCOMPARE(pair.size(), 2);
            state();
            pair.at(0)->setSelected(true);
            state();
            pair.at(1)->setSelected(true);
            state();
            choose(dialog, QStringLiteral("7"));
            state();
            pair.at(0)->setSelected(false);
            state();
            pair.at(0)->setSelected(true);
            state();
            if (!join)
                box->click();
            state();
            testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QString note, noteTitle;
        // The note comes only when the routes are kept apart, so in the joined case this answer
        // stays unused and is deleted below. The QPointer turns null if the timer has gone by
        // then, and deleting null does nothing.
        QPointer<QTimer> noteWait = answerNextMessageBox(QMessageBox::Ok, &note, &noteTitle);
        answerNextFileDialog(feed);
        gtfsAction(w.get())->trigger();
        QTRY_VERIFY(!listTexts(w.get()).isEmpty());
        delete noteWait.data();

        // In order: nothing chosen, one 15, both, route 7 added, one 15 dropped, that one back,
        // and the state after the optional click. Route 7 does not disturb the offer, and the join
        // comes back switched on when the pair is complete again.
        QCOMPARE(states,
            (QStringList { "- off", "- off", "offered on", "offered on", "- off", "offered on",
                join ? "offered on" : "offered off" }));
        const QList<cRoute> &routes = w->projectManager()->project().routes;
        QStringList shortNames;
        for (const cRoute &route : routes)
            shortNames << route.short_name;
        // The empty first name is that of Base. Joined, the pair takes one place at index 2; kept
        // apart, the second of the pair follows at index 3 as 15-2.
        if (join) {
            QCOMPARE(shortNames, (QStringList { QString(), "7", "15" }));
            const cRoute &joined = routes.at(2);
            QCOMPARE(joined.type, QStringLiteral("bidir"));
            QCOMPARE(joined.direct.stops.size(), 2);
            QCOMPARE(joined.reverse.stops.size(), 2);
            // The reverse branch runs back, so it ends at the stop where the direct one starts.
            QCOMPARE(joined.direct.stops.first().name, joined.reverse.stops.last().name);
            QCOMPARE(note, QString());
        } else {
            QCOMPARE(shortNames, (QStringList { QString(), "7", "15", "15-2" }));
            QCOMPARE(routes.at(3).name, QStringLiteral("15 Обратно"));
            QVERIFY2(note.contains(QStringLiteral("15-2")), qPrintable(note));
            QCOMPARE(noteTitle, QStringLiteral("Импорт набора данных GTFS"));
        }
        QVERIFY(w->isModified());
    }

    void failedImportSaysWhyAndChangesNothing_data()
    {
        // `from` is replaced by `to` in the named file; with both empty the file is missing from
        // the feed, as the last row's message says. `listed` tells whether the route dialog comes
        // before the error: bad stops and stop times show up only after a route was chosen, a
        // missing trips.txt before.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop that stops.txt lacks") << "stop_times.txt" << QByteArray("2,B,T01") << QByteArray("2,Q,T01")
                                                   << true << "stop_times.txt, строка 6: stop_id \"Q\" нет в stops.txt";
        QTest::newRow("non-numeric latitude")
            << "stops.txt" << QByteArray("55.7803") << QByteArray("55.78x") << true
            << "stops.txt, строка 5: stop_lat \"55.78x\" не является числом от -90 до 90";
        QTest::newRow("no trips.txt") << "trips.txt" << QByteArray() << QByteArray() << false
                                      << "в наборе данных нет файла trips.txt";
    }

    void failedImportSaysWhyAndChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, listed);
        QFETCH(QString, message);
        auto w = windowWithProject();
        const QString feed = path(QStringLiteral("bad.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::changed(gtfstest::sampleFeed(), file, from, to)));

        bool shown = false;
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        // No answer is armed for a dialog that is not expected, since it would be left over at
        // cleanup().
        if (listed) {
            onRouteDialog([&](cGtfsDialog *dialog) {
                shown = true;
                choose(dialog, QStringLiteral("7"));
                testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
        }
        answerNextFileDialog(feed);
        gtfsAction(w.get())->trigger();

        QCOMPARE(shown, listed);
        QCOMPARE(text, QStringLiteral("Не удалось импортировать набор данных GTFS:\n") + message);
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Base") });
        QCOMPARE(routeNames(w.get()), QStringList { QStringLiteral("Base") });
        QVERIFY(!w->isModified());
    }

    // A fault found while the progress shows: the progress is gone before
    // the error box comes.
    void faultClosesTheProgressFirst()
    {
        auto w = windowWithProject();
        const QString folder = path(QStringLiteral("held-fault"));
        QVERIFY(gtfstest::writeFolder(folder,
            gtfstest::changed(gtfstest::sampleFeed(), QStringLiteral("stop_times.txt"), "2,B,T01", "2,Q,T01")));

        bool progressSeen = false;
        // Notes that the progress came and leaves it open. Closing it is the import's own task,
        // which the second callback checks from within the error box.
        testhelpers::onNextModal([&](QWidget *modal) {
            if (!qobject_cast<QProgressDialog *>(modal))
                return false;
            progressSeen = true;
            return true;
        });
        QString text;
        bool progressVisibleUnderBox = true;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            text = box->text();
            progressVisibleUnderBox = false;
            // Both ways of going away pass: a deleted progress dialog is not found among the
            // children, and a hidden one is not visible.
            for (QProgressDialog *progress : w->findChildren<QProgressDialog *>())
                progressVisibleUnderBox = progressVisibleUnderBox || progress->isVisible();
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        // The reader's first report waits until the progress dialog shows,
        // so that the fault is found under it.
        QObject holder;
        bool held = false;
        onRouteDialog([&](cGtfsDialog *dialog) {
            // The blocking connection stops the reader thread until the slot has returned on the
            // test's thread, where `holder` lives. The thread must be found while the route dialog
            // is open, because OK starts the reading.
            QObject::connect(
                dialog->findChild<cGtfsThread *>(), &cGtfsThread::progress, &holder,
                [&] {
                    if (held)
                        return;
                    held = true;
                    // The macro runs the event loop while it waits, so the progress dialog can
                    // appear although the reader stands still. Later reports return at once
                    // through `held`.
                    QTRY_VERIFY_WITH_TIMEOUT(progressSeen, 20000);
                },
                Qt::BlockingQueuedConnection);
            choose(dialog, QStringLiteral("7"));
            testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // A feed unpacked in a folder is chosen through one of its files; the fault reported is in
        // another file beside it.
        answerNextFileDialog(QDir(folder).filePath(QStringLiteral("routes.txt")));
        gtfsAction(w.get())->trigger();

        QVERIFY(held);
        QVERIFY(progressSeen);
        QVERIFY2(text.contains(QStringLiteral("stop_id \"Q\"")), qPrintable(text));
        QVERIFY(!progressVisibleUnderBox);
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Base") });
    }

    // Holds the reader at its first report until Cancel was clicked, then expects the import to
    // end without a message and the project unchanged.
    void cancelStopsTheReading()
    {
#ifdef Q_OS_WIN
        QSKIP("a FIFO, which Windows has not");
#else
        auto w = windowWithProject();
        const QString folder = path(QStringLiteral("held"));
        QVERIFY(gtfstest::writeFolder(folder, gtfstest::sampleFeed()));

        QString label;
        bool cancelled = false;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *progress = qobject_cast<QProgressDialog *>(modal);
            if (!progress)
                return false;
            label = progress->labelText();
            // The cancel button is the one push button a QProgressDialog has.
            progress->findChild<QPushButton *>()->click();
            cancelled = true;
            return true;
        });
        // The reader's first report of its progress waits for the test until
        // the progress dialog has come and been cancelled, so that the
        // reading is sure to be under way then.
        QObject holder;
        bool held = false;
        onRouteDialog([&](cGtfsDialog *dialog) {
            QObject::connect(
                dialog->findChild<cGtfsThread *>(), &cGtfsThread::progress, &holder,
                [&] {
                    if (held)
                        return;
                    held = true;
                    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 20000);
                },
                Qt::BlockingQueuedConnection);
            choose(dialog, QStringLiteral("7"));
            testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QString message;
        QTimer *box = answerNextMessageBox(QMessageBox::Ok, &message);
        answerNextFileDialog(QDir(folder).filePath(QStringLiteral("routes.txt")));
        gtfsAction(w.get())->trigger();

        QVERIFY(held);
        QVERIFY(cancelled);
        QVERIFY(label.startsWith(QStringLiteral("Чтение расписания из ")));
        // Cancelling is no failure: no message, nothing imported.
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // No box came, as the empty message shows, so the timer is still waiting and has to go
        // before cleanup() counts the waits.
        delete box;
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Base") });
        QVERIFY(!w->isModified());
#endif
    }
};

int main(int argc, char *argv[])
{
    return runTest<tst_gtfsdialog>(argc, argv);
}
#include "tst_gtfsdialog.moc"
