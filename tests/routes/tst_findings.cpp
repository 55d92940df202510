/*
 * Drives the main window through its findings list: the project check and the list shown before an
 * export. routesWithFindings builds two routes with three known findings, windowWith puts routes
 * into a fresh window, and checkProject opens the list. The tests then read its rows or send mouse
 * events to them, and look for the effect in the route list, the signals of the route selector and
 * the stops page. Row numbers such as 0, 1 and 2 refer to the order of findings those two routes
 * give, so a change to the routes shifts the expectations throughout.
 */
#include "cfindingsdialog.h"
#include "cstopeditor.h"
#include "routestesting.h"
#include "testhelpers.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace routestesting;

namespace {

// Gives the stop a fresh identifier, so that a requested stop can be matched by id; the fields not
// set here keep their defaults.
cStop namedStop(const QString &name, double lat)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.lat = lat;
    return stop;
}

// Routes whose only findings are:
//   0 "Quiet":  none but "Play sound" without sounds (warning, the route);
//   1 "Broken": a zone of radius 0 at direct stop 1 "Far end" (error), and
//               no reverse stops (warning, the reverse branch).
QList<cRoute> routesWithFindings()
{
    // Identifiers are new on each call. A test that compares ids must keep the list it gave to the
    // window, not call this again.
    cRoute quiet = makeRoute(QStringLiteral("Quiet"));
    quiet.base_text.current = QStringLiteral("Stop: ");
    quiet.direct.stops << namedStop(QStringLiteral("A"), 55.75) << namedStop(QStringLiteral("B"), 55.76);
    quiet.reverse.stops << namedStop(QStringLiteral("B"), 55.76) << namedStop(QStringLiteral("A"), 55.75);
    // Broken starts as a copy of Quiet, so whatever keeps Quiet free of other findings holds here
    // too; the lines below add the two wanted ones. Its direct stops get no new identifiers after
    // the copy, only the route does.
    cRoute broken = quiet;
    broken.name = QStringLiteral("Broken");
    broken.id = QUuid::createUuid();
    // Turns off the sound warning that Quiet keeps, which would otherwise add a finding for this
    // route.
    broken.play_sound = false;
    broken.reverse.stops.clear();
    broken.direct.stops[1].name = QStringLiteral("Far end");
    broken.direct.stops[1].radius = 0;
    return { quiet, broken };
}

// Rows are counted from 0 in the order of the findings. Callers use the item unchecked, and
// topLevelItem returns null for an index out of range.
QTreeWidgetItem *row(cFindingsDialog *dialog, int index)
{
    return testhelpers::formPart<QTreeWidget>(dialog, "findingList")->topLevelItem(index);
}

// As a user's double click arrives: press and release, then the double
// click and its release.
void doubleClick(cFindingsDialog *dialog, int index)
{
    QTreeWidget *list = testhelpers::formPart<QTreeWidget>(dialog, "findingList");
    // visualItemRect is in viewport coordinates, so the events go to the viewport and not to the
    // tree itself.
    const QPoint at = list->visualItemRect(row(dialog, index)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// What the Stops page shows: the branch ("direct", "reverse") and the name
// of the current stop, or "none".
QString stopsPageShows(cMainWindow *w)
{
    const auto *slider = w->stopEditor()->findChild<QSlider *>(QStringLiteral("isReverse"));
    const auto *list = w->stopEditor()->findChild<QListView *>(QStringLiteral("stopList"));
    const auto *name = w->stopEditor()->findChild<QLineEdit *>(QStringLiteral("stopNameEdit"));
    // A missing widget gives a text that matches no expectation, so the comparison fails readably
    // instead of crashing.
    if (!slider || !list || !name)
        return QStringLiteral("no page");
    // Both values go into one arg call, so a percent sign in a stop name is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2").arg(slider->value() == 1 ? QStringLiteral("reverse") : QStringLiteral("direct"),
        list->currentIndex().isValid() ? name->text() : QStringLiteral("none"));
}

} // namespace

// QtTest runs the private slots as tests, while the helpers in the plain private section are left
// alone. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class tst_findings : public QObject
{
    Q_OBJECT

private:
    // The caller owns the window and must keep it while using pointers taken from it, the dialog
    // included.
    std::unique_ptr<cMainWindow> windowWith(const QList<cRoute> &routes)
    {
        auto w = newWindow();
        // Routes are written straight into the document, past any signal, so projectOpened is
        // emitted by hand afterwards to announce them. In the reverse order, listeners would read
        // the old routes.
        w->projectManager()->document()->records().routes = routes;
        emit w->projectManager()->projectOpened();
        return w;
    }

    // Returns null when no dialog was made or it is hidden. QVERIFY cannot be used in a function
    // that returns a value, so callers verify the pointer themselves.
    cFindingsDialog *checkProject(cMainWindow *w)
    {
        button(w, "checkProjectBtn")->click();
        auto *dialog = w->routeSelector()->findChild<cFindingsDialog *>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

private slots:
    // Runs after each test and each data row, so a modal wait left over by one fails there and
    // does not reach the next.
    void cleanup() { QCOMPARE(testhelpers::cancelModalWaits(), 0); }

    // The list shows every route of the project, selected or not.
    void checkProjectListsTheWholeProject()
    {
        auto w = windowWith(routesWithFindings());
        routeList(w.get())->setCurrentRow(0);
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Проверить проект"));
        QCOMPARE(testhelpers::formPart<QLabel>(dialog, "summaryLabel")->text(),
            QStringLiteral("Ошибок: 1, предупреждений: 2."));
        // A single button with the reject role: the list can be closed but asks for no decision.
        QCOMPARE(testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->buttons().size(), 1);
        QCOMPARE(testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")
                     ->buttonRole(testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->buttons().first()),
            QDialogButtonBox::RejectRole);

        QStringList rows;
        for (int i = 0; i < testhelpers::formPart<QTreeWidget>(dialog, "findingList")->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = row(dialog, i);
            QVERIFY(!item->icon(0).isNull());
            // Columns 0 to 2 hold the severity, the route and the place. The place is empty for a
            // finding about the route, the branch alone for one about a branch, and branch and
            // stop for one about a stop.
            rows << QStringList { item->text(0), item->text(1), item->text(2) }.join(QLatin1Char('|'));
            QCOMPARE(item->text(3), dialog->findings().at(i).message);
        }
        QCOMPARE(rows,
            (QStringList { QStringLiteral("Предупреждение|Quiet|"), QStringLiteral("Ошибка|Broken|Прямой: Far end"),
                QStringLiteral("Предупреждение|Broken|Обратный") }));
        QVERIFY(row(dialog, 1)->text(3).startsWith(QStringLiteral("Радиус зоны 0 м")));
        // The two kinds look different.
        QVERIFY(row(dialog, 0)->icon(0).cacheKey() != row(dialog, 1)->icon(0).cacheKey());
    }

    // A long route or stop name is elided in its column, so that the
    // message stays in sight; the message column takes the rest of the
    // width, and the current finding's message shows whole below the list.
    void longNamesLeaveTheMessageInSight()
    {
        QList<cRoute> routes = routesWithFindings();
        routes[1].name = QStringLiteral("Route 101: Northern Industrial Zone - Central Railway Station - Riverside "
                                        "Hospital - Airport Terminal 2 - Old Town");
        routes[1].direct.stops[1].name = QStringLiteral("Riverside Hospital, the main entrance on Embankment Street");
        auto w = windowWith(routes);
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        // Qt's offscreen platform under Wine never reports a window exposed;
        // the columns are laid out when the dialog shows, there as here.
#ifndef Q_OS_WIN
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
#endif
        QTreeWidget *list = testhelpers::formPart<QTreeWidget>(dialog, "findingList");
        QHeaderView *header = list->header();
        // Measured after the dialog is shown, since the limits below are fractions of the laid out
        // width.
        const int width = list->viewport()->width();
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::Stretch);
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
        // The route and place columns may each take a quarter of the width, plus a pixel for
        // rounding: 201 of 800.
        for (int column : { 1, 2 })
            QVERIFY2(header->sectionSize(column) <= width / 4 + 1, qPrintable(QString::number(header->sectionSize(column))));
        // The message column must start early enough to leave it a fifth of the width: at 640 or
        // less of 800.
        QVERIFY2(header->sectionViewportPosition(3) + width / 5 <= width,
            qPrintable(QStringLiteral("%1 of %2").arg(header->sectionViewportPosition(3)).arg(width)));
        // The elided name can still be read in full in the tooltip.
        QCOMPARE(row(dialog, 1)->toolTip(1), routes[1].name);
        // A short name keeps its whole width.
        QVERIFY(header->sectionSize(1) >= list->fontMetrics().horizontalAdvance(QStringLiteral("Quiet")));

        list->setCurrentItem(row(dialog, 1));
        QCOMPARE(testhelpers::formPart<QLabel>(dialog, "messageLabel")->text(), dialog->findings().at(1).message);
        QVERIFY(testhelpers::formPart<QLabel>(dialog, "messageLabel")->wordWrap());
    }

    void checkProjectWithoutFindings()
    {
        // Quiet without its sound warning has no findings left. The route is copied because the
        // list it comes from is a temporary.
        cRoute clean = routesWithFindings().first();
        clean.play_sound = false;
        auto w = windowWith({ clean });
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        QCOMPARE(testhelpers::formPart<QTreeWidget>(dialog, "findingList")->topLevelItemCount(), 0);
        QCOMPARE(testhelpers::formPart<QLabel>(dialog, "summaryLabel")->text(),
            QStringLiteral("В проекте нет ни ошибок, ни предупреждений."));
    }

    void doubleClickShowsTheFinding_data()
    {
        QTest::addColumn<int>("finding");
        QTest::addColumn<int>("routeRow");
        QTest::addColumn<bool>("stopShown");
        QTest::addColumn<bool>("reverse");
        // An index into the stops of the branch that the reverse column picks, used when stopShown
        // is true.
        QTest::addColumn<int>("stop"); // -1: the branch alone
        QTest::addColumn<bool>("onStopsPage");
        QTest::addColumn<QString>("pageShows");
        QTest::newRow("a route") << 0 << 0 << false << false << -1 << false << "direct A";
        QTest::newRow("a stop") << 1 << 1 << true << false << 1 << true << "direct Far end";
        // Finding 2 is the missing reverse stops of Broken, so the page turns to an empty branch
        // and has no current stop.
        QTest::newRow("a branch") << 2 << 1 << true << true << -1 << true << "reverse none";
    }

    void doubleClickShowsTheFinding()
    {
        QFETCH(int, finding);
        QFETCH(int, routeRow);
        QFETCH(bool, stopShown);
        QFETCH(bool, reverse);
        QFETCH(int, stop);
        QFETCH(bool, onStopsPage);
        QFETCH(QString, pageShows);
        const QList<cRoute> routes = routesWithFindings();
        auto w = windowWith(routes);
        // The page starts elsewhere: on the other route's reverse branch.
        QListWidget *list = routeList(w.get());
        // With two routes, 1 - routeRow is the other one: 0 for 1 and 1 for 0. Without this start,
        // a double click that did nothing could pass.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1 - routeRow)).center());
        QCOMPARE(list->currentRow(), 1 - routeRow);
        w->stopEditor()->findChild<QSlider *>(QStringLiteral("isReverse"))->setValue(1);
        w->tabWidget()->setCurrentIndex(0);
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        // The spies are attached after the starting click, so they count what the double click
        // causes and nothing earlier.
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        QSignalSpy stops(w->routeSelector(), &cRouteSelector::stopRequested);
        doubleClick(dialog, finding);

        // One signal for the whole gesture, although a plain click on the row comes before the
        // double click.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().at(0).value<QUuid>(), routes.at(routeRow).id);
        QCOMPARE(routeList(w.get())->currentRow(), routeRow);
        QVERIFY(routeList(w.get())->currentItem()->isSelected());
        QCOMPARE(stops.size(), stopShown ? 1 : 0);
        if (stopShown) {
            const cBranch &branch = reverse ? routes.at(routeRow).reverse : routes.at(routeRow).direct;
            QCOMPARE(stops.first().at(0).toBool(), reverse);
            // A finding about a branch asks for a null identifier.
            QCOMPARE(stops.first().at(1).value<QUuid>(), stop < 0 ? QUuid() : branch.stops.at(stop).id);
        }
        QCOMPARE(w->tabWidget()->currentWidget() == w->stopEditor(), onStopsPage);
        if (onStopsPage)
            QCOMPARE(stopsPageShows(w.get()), pageShows);
        // The list stays for the next finding.
        QVERIFY(dialog->isVisible());
    }

    // Routes may share an identifier; the finding names the one it is about.
    void doubleClickFindsTheRightTwin()
    {
        QList<cRoute> routes = routesWithFindings();
        // The second direct stops share an identifier as well, so neither id tells the two routes
        // apart.
        routes[1].id = routes[0].id;
        auto w = windowWith(routes);
        // Starting on the first twin makes a lookup by identifier alone, which would stop at row
        // 0, fail the check for row 1.
        routeList(w.get())->setCurrentRow(0);
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        const QList<cFinding> &findings = dialog->findings();
        int last = findings.size() - 1;
        // Guards the index: with three findings, last - 1 is 1, the zone radius of Far end.
        QCOMPARE(findings.at(last - 1).code, QStringLiteral("radius-too-small"));
        doubleClick(dialog, last - 1);
        QCOMPARE(routeList(w.get())->currentRow(), 1);
        // Only the second twin has a stop of that name.
        QCOMPARE(stopsPageShows(w.get()), QStringLiteral("direct Far end"));
    }

    void staleFindingsSelectNothing()
    {
        auto w = windowWith(routesWithFindings());
        cFindingsDialog *dialog = checkProject(w.get());
        QVERIFY(dialog);
        // The route of the last finding goes.
        routeList(w.get())->setCurrentRow(1);
        // Relies on the last entry of the menu removing the current route; the next check confirms
        // that Broken is gone.
        routeList(w.get())->findChild<QMenu *>()->actions().last()->trigger();
        QCOMPARE(listTexts(w.get()), QStringList { QStringLiteral("Quiet") });
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        QSignalSpy stops(w->routeSelector(), &cRouteSelector::stopRequested);
        // The open dialog still has its row 2, though the route behind it no longer exists.
        doubleClick(dialog, 2);
        QCOMPARE(selected.size(), 0);
        QCOMPARE(stops.size(), 0);

        // A new project takes the list away.
        testhelpers::answerUnsavedChanges(QMessageBox::Discard);
        // The answer has to be armed before this click, which does not return while a modal
        // question is open.
        button(w.get(), "newProjectBtn")->click();
        QVERIFY(!dialog->isVisible());
    }

    // In the list shown before an export, too; the export still saves what
    // was chosen.
    void doubleClickInTheExportList()
    {
        const QList<cRoute> routes = routesWithFindings();
        auto w = windowWith(routes);
        routeList(w.get())->selectAll();
        QSignalSpy stops(w->routeSelector(), &cRouteSelector::stopRequested);
        bool modal = false;
        // Armed before the export click, because the handler runs while that click is still in
        // progress. Other modal widgets are turned down with false.
        testhelpers::onNextModal([&](QWidget *widget) {
            auto *dialog = qobject_cast<cFindingsDialog *>(widget);
            if (!dialog)
                return false;
            // Stored and checked after the click, since QVERIFY cannot return from a lambda with a
            // bool result.
            modal = dialog->isModal();
            doubleClick(dialog, 1);
            // Closes the modal list, without which the click on the export button would not
            // return.
            dialog->reject();
            return true;
        });
        button(w.get(), "saveRouteBtn")->click();
        QVERIFY(modal);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().at(1).value<QUuid>(), routes.at(1).direct.stops.at(1).id);
        QCOMPARE(routeList(w.get())->currentRow(), 1);
    }
};

int main(int argc, char *argv[])
{
    return runTest<tst_findings>(argc, argv);
}
#include "tst_findings.moc"
