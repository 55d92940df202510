/*
 * Imports routes from a GTFS feed in two jobs on one worker thread, with the user's choice between
 * them. importFeed() lists the feed's routes, shows them in this dialog and then has the chosen
 * ones read with their stop times. runThread() waits for each job in a local event loop, so the
 * sequence reads as straight code while the windows keep painting. The selection in the table is
 * the one record of the choice; selectionChanged() derives the label, the join box and the Import
 * button from it.
 */
#include "cgtfsdialog.h"

#include "exportplan.h"
#include "gtfsimport.h"
#include "ui_cgtfsdialog.h"

#include "gtfsthread.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// The three trip columns must stay adjacent and in this order, because setRoutes() reaches them as
// DirectTrips + direction.
enum Column { ShortName, LongName, DirectTrips, ReverseTrips, UndirectedTrips };

} // namespace

cGtfsDialog::cGtfsDialog(QWidget *parent)
    : QDialog(parent)
    , m_thread(new cGtfsThread(this))
    , ui(std::make_unique<Ui::cGtfsDialog>())
{
    ui->setupUi(this);
    // The long name takes what the counts leave, so that they stay in sight.
    QHeaderView *header = ui->routeTable->header();
    header->setStretchLastSection(false);
    for (int column = 0; column < ui->routeTable->columnCount(); ++column)
        header->setSectionResizeMode(column, column == LongName ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Import"));
    connect(ui->filterEdit, &QLineEdit::textChanged, this, &cGtfsDialog::filterChanged);
    connect(ui->routeTable, &QTreeWidget::itemSelectionChanged, this, &cGtfsDialog::selectionChanged);
    // No row is selected yet, so this disables Import from the start.
    selectionChanged();
}

cGtfsDialog::~cGtfsDialog() = default;

bool cGtfsDialog::importFeed(const QString &feed, QList<cRoute> &routes)
{
    const QString name = QDir::toNativeSeparators(feed);
    if (!runThread(tr("Reading the routes of %1…").arg(name), [&] { m_thread->listRoutes(feed); }))
        return false;
    if (m_thread->routeInfos().isEmpty()) {
        showError(tr("The feed lists no routes."));
        return false;
    }
    ui->feedLabel->setText(tr("Routes of %1:").arg(name));
    setRoutes(m_thread->routeInfos());
    if (exec() != QDialog::Accepted)
        return false;

    const QStringList chosen = selectedRouteIds();
    // A tick in a disabled box does not count, as there is then no pair to join.
    const bool join = ui->joinBox->isEnabled() && ui->joinBox->isChecked();
    if (!runThread(
            tr("Reading the stop times of %1…").arg(name), [&] { m_thread->importRoutes(feed, chosen, join); }))
        return false;
    // The caller's list is first touched here, so a cancelled or failed import leaves it as it
    // was.
    routes = m_thread->routes();
    m_notes = exportplan::keepScriptFilesApart(routes);
    return true;
}

bool cGtfsDialog::runThread(const QString &label, const std::function<void()> &start)
{
    QProgressDialog progress(label, tr("Cancel"), 0, 0, parentWidget());
    progress.setWindowTitle(tr("Import GTFS feed"));
    progress.setWindowModality(Qt::WindowModal);
    // Without these two calls the dialog would reset and hide itself on reaching its maximum,
    // though the job may still be running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A small feed is read before the dialog would show.
    progress.setMinimumDuration(500);
    // The thread object itself lives in the GUI thread, so cancel() is called here at once, while
    // the job runs on the worker.
    connect(&progress, &QProgressDialog::canceled, m_thread, &cGtfsThread::cancel);
    connect(m_thread, &cGtfsThread::progress, &progress, [&progress](qint64 done, qint64 total) {
        // Without a usable total the bar falls back to a busy indicator. Otherwise progress is
        // scaled to thousandths, which keeps 64-bit counts within the bar's int range: 300 of 1200
        // gives 250.
        if (total <= 0 || done > total) {
            progress.setRange(0, 0);
            return;
        }
        progress.setRange(0, 1000);
        progress.setValue(int(done * 1000 / total));
    });
    QEventLoop loop;
    // Connected before start(), so that even a very short job still ends the loop; its signal
    // waits in the queue until exec() runs.
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    if (m_thread->succeeded())
        return true;
    // Gone before the error box, which could not be answered under it.
    disconnect(&progress, nullptr, m_thread, nullptr);
    progress.hide();
    if (!m_thread->cancelled())
        showError(m_thread->error());
    return false;
}

void cGtfsDialog::showError(const QString &message)
{
    qDebug() << "GTFS import failed:" << message;
    QMessageBox::critical(
        parentWidget(), tr("Error"), tr("Failed to import the GTFS feed:\n%1").arg(message), QMessageBox::Ok);
}

void cGtfsDialog::setRoutes(const QList<cGtfsRouteInfo> &routes)
{
    ui->routeTable->clear();
    bool undirected = false;
    QList<QTreeWidgetItem *> items;
    for (const cGtfsRouteInfo &route : routes) {
        auto *item = new QTreeWidgetItem;
        item->setText(ShortName, route.shortName);
        item->setText(LongName, route.longName);
        item->setData(ShortName, Qt::UserRole, route.id);
        item->setToolTip(ShortName, route.id);
        item->setToolTip(LongName, route.longName);
        for (int direction = 0; direction < 3; ++direction) {
            item->setText(DirectTrips + direction, QString::number(route.trips[direction]));
            item->setTextAlignment(DirectTrips + direction, Qt::AlignRight | Qt::AlignVCenter);
        }
        undirected = undirected || route.trips[2] > 0;
        // Shown, so that the list is the feed's, but a route without trips
        // would make a route without stops: it cannot be chosen.
        if (route.trips[0] + route.trips[1] + route.trips[2] == 0) {
            item->setDisabled(true);
            // Replaces the id and long name tooltips set above, so that the reason shows wherever
            // the mouse rests on the row.
            for (int column = 0; column < ui->routeTable->columnCount(); ++column)
                item->setToolTip(column, tr("This route has no trips in the feed, so it cannot be imported."));
        }
        items << item;
    }
    ui->routeTable->addTopLevelItems(items);
    ui->routeTable->setColumnHidden(UndirectedTrips, !undirected);
    // New rows start out visible and unselected, so text still in the filter field has to be
    // applied to them, and the label and buttons brought in line with the empty selection.
    filterChanged(ui->filterEdit->text());
    selectionChanged();
}

QStringList cGtfsDialog::selectedRouteIds() const
{
    QStringList ids;
    // Walks the rows instead of using selectedItems(), whose order need not be that of the list.
    for (int row = 0; row < ui->routeTable->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = ui->routeTable->topLevelItem(row);
        if (item->isSelected())
            ids << item->data(ShortName, Qt::UserRole).toString();
    }
    return ids;
}

// Matches the trimmed text, ignoring case, against the short name, the long name and the route id,
// which shows only as a tooltip. Rows are just hidden, so the selection and what depends on it
// stay the same.
void cGtfsDialog::filterChanged(const QString &text)
{
    const QString wanted = text.trimmed();
    for (int row = 0; row < ui->routeTable->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = ui->routeTable->topLevelItem(row);
        const bool shown = wanted.isEmpty() || item->text(ShortName).contains(wanted, Qt::CaseInsensitive)
            || item->text(LongName).contains(wanted, Qt::CaseInsensitive)
            || item->data(ShortName, Qt::UserRole).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
    }
}

void cGtfsDialog::selectionChanged()
{
    const int count = selectedRouteIds().size();
    ui->selectionLabel->setText(tr("%n route(s) chosen", nullptr, count));
    // On by default while pairs to join are chosen.
    const bool pairs = cGtfsImport::hasJoinablePairs(m_thread->routeInfos(), selectedRouteIds());
    // The tick changes only when joining becomes possible or stops being so. A user who clears it
    // keeps that choice while further routes are selected, as long as a pair remains. The
    // comparison needs the old enabled state, so it must precede setEnabled().
    if (pairs != ui->joinBox->isEnabled())
        ui->joinBox->setChecked(pairs);
    ui->joinBox->setEnabled(pairs);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(count > 0);
}

void cGtfsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Import"));
        selectionChanged();
    }
    QDialog::changeEvent(event);
}
