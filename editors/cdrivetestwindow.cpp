/*
 * Replays a drive, read from a GPX or NMEA file or simulated along the branch, against the stops
 * of one branch of a route, and shows per stop whether it was announced, blocked by the course or
 * missed. Either source fills m_fixes and calls evaluate(), which copies the branch's stops, feeds
 * the fixes through a new cDriveModel and refreshes the table, the map and the slider from the
 * result. Edits of the project restart a short timer that evaluates again if the stops differ from
 * that copy. The slider's value is an index into m_fixes, and playback works by moving the slider,
 * whose signal moves the vehicle.
 */
#include "cdrivetestwindow.h"

#include "branchdrawing.h"
#include "cprojectmanager.h"
#include "curve.h"
#include "dot.h"
#include "drivereader.h"
#include "drivesimulation.h"
#include "geodesy.h"
#include "layer.h"
#include "mapadapter.h"
#include "mapcontrol.h"
#include "polygon.h"
#include "tileservers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The settings group shared by the fields, the window's geometry, the splitter and the last file
// opened.
const QString kGroup = QStringLiteral("DriveTest");
// At most so many points of the drive are drawn, and so many marks of fixes
// inside a zone: a long log is thinned evenly.
const size_t kDrawnPoints = 5000;
const size_t kDrawnMarks = 2000;
// Play moves on by this many seconds of the drive every tenth of a second.
const double kPlayStep = 1.0;
// Slightly transparent, so that what lies under the line of the drive still shows through.
const QColor kDriveColour(30, 80, 200, 190);
const QColor kInsideColour(0, 170, 0);
const QColor kVehicleColour(240, 140, 0);

// The order is that of the header labels in retranslate() and of the cells built in fillTable(); a
// new column goes into all three, before ColumnCount, which has to stay last because it serves as
// the number of columns.
enum Column { StopColumn, ResultColumn, TimeColumn, HeadingColumn, ClosestColumn, FindingsColumn, ColumnCount };

// Drops the fraction and shows hours from 3600 seconds on: 65.9 gives 1:05 and 3725 gives 1:02:05.
// The leading part is not padded. Callers pass seconds since the start of the drive or times from
// the model's result.
QString clock(double seconds)
{
    const qint64 s = qint64(std::floor(seconds));
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Rounds to whole degrees and writes a full turn as 0, so 359.6 becomes 0° rather than 360°. It
// also formats the half width of a stop's course.
QString degrees(double value)
{
    return QStringLiteral("%1°").arg(std::round(value) == 360 ? 0 : std::round(value));
}

// Makes a spin box owned by the given parent. Qt rounds the bounds to the number of decimals, so a
// low bound such as the period's 0.1 needs at least one decimal; with none it would become 0.
QDoubleSpinBox *spin(QWidget *parent, const char *name, double low, double high, double step, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    return box;
}

} // namespace

// Builds the widgets without any texts, which retranslate() puts in at the end. Qt::Window makes
// this a window of its own although it has a parent, which still owns it.
cDriveTestWindow::cDriveTestWindow(cProjectManager *pm, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("driveTestWindow"));
    auto *layout = new QVBoxLayout(this);

    // Where the drive comes from: a file, or the simulation's fields.
    auto *sources = new QHBoxLayout;
    auto *fileBox = new QGroupBox(this);
    fileBox->setObjectName(QStringLiteral("fileBox"));
    auto *fileLayout = new QFormLayout(fileBox);
    m_open = new QPushButton(fileBox);
    m_open->setObjectName(QStringLiteral("openButton"));
    m_trackSpeed = spin(fileBox, "trackSpeedEdit", 1, 200, 5, 0);
    fileLayout->addRow(m_open);
    // The label stays empty here; retranslate() finds it by its place, row 1 of this form, so a
    // row put in above it would send the text to the wrong widget.
    fileLayout->addRow(new QLabel(fileBox), m_trackSpeed);
    sources->addWidget(fileBox);

    auto *simulationBox = new QGroupBox(this);
    simulationBox->setObjectName(QStringLiteral("simulationBox"));
    auto *simulationLayout = new QGridLayout(simulationBox);
    m_speed = spin(simulationBox, "speedEdit", 1, 200, 5, 0);
    m_period = spin(simulationBox, "periodEdit", 0.1, 60, 0.5, 1);
    m_dwell = spin(simulationBox, "dwellEdit", 0, 600, 5, 0);
    m_noise = spin(simulationBox, "noiseEdit", 0, 100, 1, 1);
    m_seed = new QSpinBox(simulationBox);
    m_seed->setObjectName(QStringLiteral("seedEdit"));
    m_seed->setRange(0, 999999);
    m_simulate = new QPushButton(simulationBox);
    m_simulate->setObjectName(QStringLiteral("simulateButton"));
    // The order is that of the names in retranslate(), which reaches the labels by their column in
    // row 0. Moving a field here means moving its name there too.
    const QList<QWidget *> fields { m_speed, m_period, m_dwell, m_noise, m_seed };
    for (int i = 0; i < fields.size(); ++i) {
        simulationLayout->addWidget(new QLabel(simulationBox), 0, i);
        simulationLayout->addWidget(fields.at(i), 1, i);
    }
    simulationLayout->addWidget(m_simulate, 1, fields.size());
    sources->addWidget(simulationBox, 1);
    layout->addLayout(sources);

    m_sourceLabel = new QLabel(this);
    m_sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    m_sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_sourceLabel);

    // The map beside the results.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("driveTestSplitter"));
    m_map = new tilemap::MapControl(m_splitter);
    m_map->setObjectName(QStringLiteral("driveTestMap"));
    m_map->showScale(true);
    m_map->showCrosshairs(false);
    m_map->setMinimumSize(300, 250);
    QSettings settings;
    // Both layers share this one adapter, so the new server address that showEvent() sets through
    // m_layer holds for the map tiles as well.
    tilemap::MapAdapter *adapter = cTileServers::newAdapter(cTileServers::Osm);
    m_map->addLayer(new tilemap::MapLayer(QStringLiteral("OSM"), adapter, false));
    m_layer = new tilemap::GeometryLayer(QStringLiteral("Drive"), adapter, true);
    m_map->addLayer(m_layer);
    m_table = new QTableWidget(0, ColumnCount, m_splitter);
    m_table->setObjectName(QStringLiteral("resultsTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_splitter->addWidget(m_map);
    m_splitter->addWidget(m_table);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    layout->addWidget(m_splitter, 1);

    // The vehicle along the drive.
    auto *playRow = new QHBoxLayout;
    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("timeSlider"));
    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    // Room for the longest usual text, so that the slider beside it does not change its width when
    // the times gain digits during playback.
    m_timeLabel->setMinimumWidth(m_timeLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")));
    playRow->addWidget(m_play);
    playRow->addWidget(m_slider, 1);
    playRow->addWidget(m_timeLabel);
    layout->addLayout(playRow);

    m_player = new QTimer(this);
    // Ten ticks a second, each at least kPlayStep of drive time, make playback about ten times as
    // fast as the drive when the fixes are close together.
    m_player->setInterval(100);
    // Edits come in bursts (typing a radius); the replay follows the last.
    m_follow = new QTimer(this);
    m_follow->setSingleShot(true);
    m_follow->setInterval(150);

    connect(m_open, &QPushButton::clicked, this, &cDriveTestWindow::openSlot);
    connect(m_simulate, &QPushButton::clicked, this, &cDriveTestWindow::simulate);
    connect(m_play, &QPushButton::clicked, this, &cDriveTestWindow::playSlot);
    connect(m_player, &QTimer::timeout, this, &cDriveTestWindow::tick);
    // Changes that leave this branch's stops equal to the copy in m_stops cost no replay. A branch
    // that is gone is evaluated too, which empties the table and disables Simulate.
    connect(m_follow, &QTimer::timeout, this, [this] {
        const cBranch *b = branch();
        if (!b || b->stops != m_stops)
            evaluate();
    });
    // The one path by which the vehicle moves during playback: tick() and playSlot() set the
    // slider, and this signal does the rest.
    connect(m_slider, &QSlider::valueChanged, this, &cDriveTestWindow::showFix);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowActivated(row); });
    connect(m_map, &tilemap::MapControl::geometryClicked, this, &cDriveTestWindow::mapClicked);
    // Every edit reaches the window through the project's document; a
    // project opened or made anew replaces the records without one.
    cProjectDocument *document = m_pm->document();
    connect(document, &cProjectDocument::stopChanged, this, &cDriveTestWindow::projectEdited);
    connect(document, &cProjectDocument::branchChanged, this, &cDriveTestWindow::projectEdited);
    connect(document, &cProjectDocument::routeChanged, this, &cDriveTestWindow::projectEdited);
    connect(document, &cProjectDocument::routesInserted, this, &cDriveTestWindow::projectEdited);
    connect(document, &cProjectDocument::routesRemoved, this, &cDriveTestWindow::projectEdited);
    connect(document, &cProjectDocument::projectReplaced, this, &cDriveTestWindow::projectEdited);
    connect(m_pm, &cProjectManager::projectOpened, this, &cDriveTestWindow::projectEdited);
    connect(m_pm, &cProjectManager::projectCreated, this, &cDriveTestWindow::projectEdited);

    // The stored fields come first, then the texts. The first evaluate() runs without a drive: it
    // disables Play and the slider and draws the stops if a branch is set.
    restoreFields();
    retranslate();
    // The size for a first run; restoreGeometry() leaves it alone when nothing is stored, and the
    // splitter gets its default sizes in the same case.
    resize(1000, 680);
    restoreGeometry(settings.value(kGroup + QStringLiteral("/Geometry")).toByteArray());
    if (!m_splitter->restoreState(settings.value(kGroup + QStringLiteral("/Splitter")).toByteArray()))
        m_splitter->setSizes({ 520, 480 });
    evaluate();
}

// Runs before QWidget deletes the child widgets, so the map's layer is still there when the drawn
// geometries are taken out of it.
cDriveTestWindow::~cDriveTestWindow()
{
    clearMap();
}

// Sets the texts again for the current language, and the title for the current branch, which is
// why setBranch() calls it as well. The labels have no names and are found by their position in
// the layouts that the constructor built; the casts depend on that structure.
void cDriveTestWindow::retranslate()
{
    findChild<QGroupBox *>(QStringLiteral("fileBox"))->setTitle(tr("Recorded drive"));
    findChild<QGroupBox *>(QStringLiteral("simulationBox"))->setTitle(tr("Simulated drive along the branch"));
    m_open->setText(tr("Open GPX or NMEA file…"));
    auto *fileLayout = static_cast<QFormLayout *>(findChild<QGroupBox *>(QStringLiteral("fileBox"))->layout());
    static_cast<QLabel *>(fileLayout->itemAt(1, QFormLayout::LabelRole)->widget())->setText(tr("Speed without time:"));
    m_trackSpeed->setSuffix(tr(" km/h"));
    m_trackSpeed->setToolTip(tr("The speed of route points and of track points without a time"));
    auto *grid = static_cast<QGridLayout *>(findChild<QGroupBox *>(QStringLiteral("simulationBox"))->layout());
    const QStringList names { tr("Speed"), tr("Period"), tr("Dwell"), tr("GPS noise"), tr("Seed") };
    for (int i = 0; i < names.size(); ++i)
        static_cast<QLabel *>(grid->itemAtPosition(0, i)->widget())->setText(names.at(i));
    m_speed->setSuffix(tr(" km/h"));
    m_period->setSuffix(tr(" s"));
    m_dwell->setSuffix(tr(" s"));
    m_noise->setSuffix(tr(" m"));
    m_simulate->setText(tr("Simulate"));
    m_table->setHorizontalHeaderLabels(
        { tr("Stop"), tr("Result"), tr("Time"), tr("Heading"), tr("Closest approach"), tr("Findings") });
    m_play->setText(m_player->isActive() ? tr("Pause") : tr("Play"));
    const cBranch *b = branch();
    const cRoute *route = m_route.isNull() ? nullptr : findRoute(m_pm->project(), m_route, m_occurrence);
    setWindowTitle(route && b ? tr("Drive test: %1, %2").arg(route->name, m_reverse ? tr("reverse") : tr("direct"))
                              : tr("Drive test"));
    // The result words, findings and units in the cells were translated when the table was filled,
    // so it has to be filled again.
    fillTable();
    showFix(m_slider->value());
}

void cDriveTestWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Playback stops here, as its timer would otherwise go on moving the vehicle in a hidden window.
// The drive itself is kept.
void cDriveTestWindow::closeEvent(QCloseEvent *event)
{
    m_player->stop();
    m_play->setText(tr("Play"));
    QSettings settings;
    settings.setValue(kGroup + QStringLiteral("/Geometry"), saveGeometry());
    settings.setValue(kGroup + QStringLiteral("/Splitter"), m_splitter->saveState());
    rememberFields();
    QWidget::closeEvent(event);
}

void cDriveTestWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tile server may have been changed in the network settings since
    // the window was last shown.
    tilemap::MapAdapter *adapter = m_layer->mapadapter();
    const QString address = cTileServers::address(cTileServers::Osm);
    // New tiles are requested only when the address differs and the adapter accepts it.
    if (adapter->serverUrl() != address && adapter->setServerUrl(address))
        m_map->updateRequestNew();
    // The view fits the map's size once the window has laid it out.
    if (!m_fitted)
        QTimer::singleShot(0, this, [this] {
            if (!m_fitted)
                fitMap();
        });
}

// The keys and the group must match rememberFields(). The second arguments are the values of a
// first run. A spin box pulls a stored value into its range, so a speed of 500 becomes 200, and
// text that is no number reads as 0 and becomes the lowest value allowed.
void cDriveTestWindow::restoreFields()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    m_trackSpeed->setValue(settings.value(QStringLiteral("TrackSpeed"), 30).toDouble());
    m_speed->setValue(settings.value(QStringLiteral("Speed"), 30).toDouble());
    m_period->setValue(settings.value(QStringLiteral("Period"), 1).toDouble());
    m_dwell->setValue(settings.value(QStringLiteral("Dwell"), 0).toDouble());
    m_noise->setValue(settings.value(QStringLiteral("Noise"), 0).toDouble());
    m_seed->setValue(settings.value(QStringLiteral("Seed"), 1).toInt());
}

// Called before a file is read or a drive simulated, and on closing, so the fields are kept even
// when the reading or the simulation then fails.
void cDriveTestWindow::rememberFields() const
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("TrackSpeed"), m_trackSpeed->value());
    settings.setValue(QStringLiteral("Speed"), m_speed->value());
    settings.setValue(QStringLiteral("Period"), m_period->value());
    settings.setValue(QStringLiteral("Dwell"), m_dwell->value());
    settings.setValue(QStringLiteral("Noise"), m_noise->value());
    settings.setValue(QStringLiteral("Seed"), m_seed->value());
}

// Chooses the branch to test by route id, occurrence and direction. The loaded drive stays, so the
// same fixes can be tried against another branch. Setting the same branch again evaluates anew but
// leaves the map's view as the user has it.
void cDriveTestWindow::setBranch(const QUuid &id, int occurrence, bool reverse)
{
    const bool changed = id != m_route || occurrence != m_occurrence || reverse != m_reverse;
    m_route = id;
    m_occurrence = occurrence;
    m_reverse = reverse;
    if (changed)
        m_fitted = false;
    retranslate();
    evaluate();
}

// Looks the branch up at each call; null when no route is set or it is no longer found. The
// pointer leads into the project's own records, so it should not be kept across an edit;
// evaluate() copies the stops for that reason.
const cBranch *cDriveTestWindow::branch() const
{
    const cRoute *route = m_route.isNull() ? nullptr : findRoute(m_pm->project(), m_route, m_occurrence);
    return route ? (m_reverse ? &route->reverse : &route->direct) : nullptr;
}

// Starting a running timer begins its wait anew, so a burst of edits leads to one evaluation, 150
// ms after the last of them.
void cDriveTestWindow::projectEdited()
{
    m_follow->start();
}

void cDriveTestWindow::openSlot()
{
    QSettings settings;
    const QString last = settings.value(kGroup + QStringLiteral("/File")).toString();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open a drive"), last,
        tr("Drives (*.gpx *.nmea *.nma *.log *.txt);;GPX files (*.gpx);;NMEA logs (*.nmea *.nma *.log *.txt);;All "
           "files (*)"));
    if (path.isEmpty())
        return;
    // Stored before the reading, so the next dialog starts at this file even if it is cancelled or
    // cannot be read.
    settings.setValue(kGroup + QStringLiteral("/File"), path);
    openDrive(path);
}

// Returns false when the reading is cancelled or fails, and the drive shown before then stays in
// place. The call returns only once the thread has ended, but events are handled meanwhile in a
// loop of its own.
bool cDriveTestWindow::openDrive(const QString &path)
{
    rememberFields();
    // Read on a thread of its own, so that the window paints and Cancel works.
    struct Reading
    {
        // The fixes and the summary belong to the reading thread until wait() has returned. While
        // it runs, the two threads share just the atomic members below.
        std::vector<cFix> fixes;
        cDriveReader::Summary summary;
        std::atomic<qint64> done { 0 };
        std::atomic<qint64> total { 0 };
        std::atomic<bool> cancel { false };
    };
    auto reading = std::make_shared<Reading>();
    // From km/h to metres per second: 30 becomes about 8.33. The field is read here because
    // widgets may not be touched from the other thread.
    const double speed = m_trackSpeed->value() / 3.6;
    QThread *thread = QThread::create([reading, path, speed] {
        reading->summary = cDriveReader::read(
            path, speed, [&](const cFix &fix) { reading->fixes.push_back(fix); },
            [&](qint64 done, qint64 total) {
                reading->done = done;
                reading->total = total;
                // Returning false asks the reader to stop, so Cancel takes effect at its next
                // progress report rather than at once.
                return !reading->cancel;
            });
    });
    // The scale is in thousandths, as file sizes may not fit the dialog's int: 3 MB done of 12 MB
    // gives 250.
    QProgressDialog progress(tr("Reading %1…").arg(QFileInfo(path).fileName()), tr("Cancel"), 0, 1000, this);
    progress.setWindowTitle(tr("Drive test"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Without these two the dialog would reset and hide itself on reaching 1000, although the
    // thread may still be at work.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&] {
        const qint64 total = reading->total;
        // The total is 0 until the first report, and dividing by it must be avoided.
        if (total > 0)
            progress.setValue(int(1000 * reading->done / total));
    });
    connect(&progress, &QProgressDialog::canceled, &progress, [&] { reading->cancel = true; });
    // The signal comes from the other thread and is queued for the loop, so a file read before
    // exec() is reached still ends the loop.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    poll.start(100);
    thread->start();
    loop.exec();
    // The finished signal is sent shortly before the thread has really ended, and deleting a
    // QThread that still runs aborts the program. Waiting also makes the fixes and the summary
    // ready to be read here.
    thread->wait();
    delete thread;
    poll.stop();
    progress.close();

    if (reading->summary.cancelled)
        return false;
    if (!reading->summary.ok) {
        QMessageBox::warning(this, tr("Drive test"), reading->summary.error);
        return false;
    }
    // Replaced only now, after both failures have been ruled out.
    m_fixes = std::move(reading->fixes);
    m_skipped = reading->summary.skipped();
    m_source = tr("%1: %2 fixes, %3 skipped (%4 invalid, %5 broken)")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(reading->summary.fixes)
                   .arg(m_skipped)
                   .arg(reading->summary.invalid)
                   .arg(reading->summary.broken);
    // A new drive may lie elsewhere, so the next drawMap() fits the view again.
    m_fitted = false;
    evaluate();
    return true;
}

// Runs on the window's own thread and collects the fixes in a local list, so a failed run leaves
// the former drive untouched. Returns false after a message, either the simulation's error or that
// there is no branch.
bool cDriveTestWindow::simulate()
{
    rememberFields();
    const cBranch *b = branch();
    cDriveSimulation simulation;
    simulation.speedKmh = m_speed->value();
    simulation.period = m_period->value();
    simulation.dwell = m_dwell->value();
    simulation.noise = m_noise->value();
    simulation.seed = quint32(m_seed->value());
    std::vector<cFix> fixes;
    QString error;
    if (!b
        || !simulation.run(
            b->stops, [&](const cFix &fix) { fixes.push_back(fix); }, &error)) {
        QMessageBox::warning(this, tr("Drive test"), b ? error : tr("There is no branch to drive along."));
        return false;
    }
    m_fixes = std::move(fixes);
    m_skipped = 0;
    m_source = tr("Simulated: %1 km/h, a fix every %2 s, %3 s at each stop, noise %4 m, seed %5: %6 fixes")
                   .arg(simulation.speedKmh)
                   .arg(simulation.period)
                   .arg(simulation.dwell)
                   .arg(simulation.noise)
                   .arg(simulation.seed)
                   .arg(m_fixes.size());
    m_fitted = false;
    evaluate();
    return true;
}

// Brings the window in line with the current fixes and branch, and has to be called whenever
// either changes. A new model is used each time, so nothing carries over from an earlier replay.
void cDriveTestWindow::evaluate()
{
    const cBranch *b = branch();
    m_stops = b ? b->stops : QList<cStop>();
    cDriveModel model(m_stops);
    m_inside.assign(m_fixes.size(), false);
    for (size_t i = 0; i < m_fixes.size(); ++i) {
        // The fixes go in one by one in the order of the drive, and the zones are asked about
        // right after each, while the model stands at that fix. The inner loop ends at the first
        // zone that holds it, so m_inside[i] tells whether fix i lies in at least one.
        model.add(m_fixes[i]);
        for (int s = 0; s < m_stops.size() && !m_inside[i]; ++s)
            m_inside[i] = model.inside(s);
    }
    m_result = model.result();
    m_sourceLabel->setText(m_fixes.empty() ? tr("Open a recorded drive or simulate one.") : m_source);
    // A shorter range can change the value, and its signal would call showFix() before the map is
    // redrawn; the call at the end does it instead. Without fixes the range is 0 to 0, not 0 to
    // -1.
    m_slider->blockSignals(true);
    m_slider->setRange(0, std::max(0, int(m_fixes.size()) - 1));
    m_slider->blockSignals(false);
    m_play->setEnabled(!m_fixes.empty());
    m_slider->setEnabled(!m_fixes.empty());
    m_simulate->setEnabled(b != nullptr);
    fillTable();
    drawMap();
    // After drawMap(), which puts a new vehicle at the first fix; this moves it to the fix the
    // slider stands at.
    showFix(m_slider->value());
}

// Builds the rows from m_stops and m_result, which must belong together: row i is stop i in both.
// It also runs on a change of language, without a new replay.
void cDriveTestWindow::fillTable()
{
    const QUuid current = m_table->currentRow() >= 0 && m_table->currentRow() < m_stops.size()
        ? m_stops.at(m_table->currentRow()).id
        : QUuid();
    m_table->setRowCount(m_stops.size());
    QList<QStringList> findings;
    for (int i = 0; i < m_stops.size(); ++i)
        findings << QStringList();
    // Gathers the findings by stop, since one stop may have several, and passes over those whose
    // index is not a row. Codes other than the two named get the text about a single fix, so a new
    // code needs a case of its own.
    for (const cDriveFinding &finding : m_result.findings) {
        if (finding.stop < 0 || finding.stop >= findings.size())
            continue;
        findings[finding.stop] << (finding.code == QLatin1String("repeated")
                ? tr("announced %1 times").arg(m_result.stops.at(finding.stop).announcements)
                : finding.code == QLatin1String("out-of-order") ? tr("out of order")
                                                                : tr("fragile: a single fix inside"));
    }
    // Without a drive the rows show just the number and name, as calling each stop missed would
    // mislead. The sizes are compared because the outcomes are read by row below.
    const bool haveDrive = !m_fixes.empty() && m_result.stops.size() == m_stops.size();
    for (int i = 0; i < m_stops.size(); ++i) {
        const cStop &stop = m_stops.at(i);
        QStringList cells { QStringLiteral("%1 %2").arg(i + 1).arg(stop.name) };
        if (haveDrive) {
            const cStopOutcome &o = m_result.stops.at(i);
            QStringList times;
            for (double t : o.announcedAt)
                times << clock(t);
            // Times lists each announcement. The heading is that of the announcement, blank when
            // it is not a number, or the headings text when the course blocked the stop. The
            // distance is rounded to a tenth, so 12.34 gives 12.3, and left blank when not finite.
            // course_diff is the full width of the course, hence the half: a value of 90 and a
            // width of 60 read as 90° ± 30°.
            cells << (o.result == cStopOutcome::Announced       ? tr("announced")
                    : o.result == cStopOutcome::BlockedByCourse ? tr("blocked by the course")
                                                                : tr("missed"))
                  << times.join(QStringLiteral(", "))
                  << (o.result == cStopOutcome::Announced ? (std::isnan(o.heading) ? QString() : degrees(o.heading))
                             : o.result == cStopOutcome::BlockedByCourse ? o.headingsText()
                                                                         : QString())
                  << (std::isfinite(o.closest) ? tr("%1 m").arg(std::round(o.closest * 10) / 10) : QString())
                  << (o.result == cStopOutcome::BlockedByCourse
                             ? QStringList(tr("the course is %1 ± %2")
                                               .arg(degrees(stop.course_value), degrees(stop.course_diff / 2.0)))
                                 + findings.at(i)
                             : findings.at(i))
                         .join(QStringLiteral("; "));
        }
        // The loop below reads a cell for each column, and rows without a drive have just one so
        // far.
        while (cells.size() < ColumnCount)
            cells << QString();
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Green for a stop announced without findings, amber for one announced with some, red
            // for blocked or missed.
            if (haveDrive && c == ResultColumn)
                item->setForeground(m_result.stops.at(i).result == cStopOutcome::Announced
                        ? (findings.at(i).isEmpty() ? QColor(0, 120, 0) : QColor(180, 110, 0))
                        : QColor(190, 0, 0));
            m_table->setItem(i, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    if (!current.isNull())
        selectStop(current);
}

// Selects the first row with this id and scrolls to it; an id that is not among the stops leaves
// the selection as it is.
void cDriveTestWindow::selectStop(const QUuid &id)
{
    for (int i = 0; i < m_stops.size(); ++i) {
        if (m_stops.at(i).id == id) {
            m_table->setCurrentCell(i, StopColumn);
            m_table->scrollToItem(m_table->item(i, StopColumn));
            return;
        }
    }
}

void cDriveTestWindow::rowActivated(int row)
{
    if (row >= 0 && row < m_stops.size())
        emit stopActivated(m_route, m_occurrence, m_reverse, m_stops.at(row).id);
}

// Zones, lines, marks and the vehicle are not in m_stopDots, so clicks on them do nothing. The
// pointer serves as a key and is not followed.
void cDriveTestWindow::mapClicked(tilemap::Geometry *geometry)
{
    const auto found = m_stopDots.constFind(geometry);
    if (found != m_stopDots.constEnd() && found.value() < m_stops.size())
        selectStop(m_stops.at(found.value()).id);
}

// The window owns what it has drawn: the geometries leave the layer first and are deleted after,
// so the layer never holds a deleted one. m_vehicle is among them and is just reset. The dots' map
// is emptied too, as a later geometry could get an old address and pass for a stop.
void cDriveTestWindow::clearMap()
{
    for (tilemap::Geometry *g : qAsConst(m_drawn))
        m_layer->removeGeometry(g);
    qDeleteAll(m_drawn);
    m_drawn.clear();
    m_stopDots.clear();
    m_vehicle = nullptr;
}

void cDriveTestWindow::drawMap()
{
    clearMap();
    QList<QPointF> centres;
    // Stops without a place on the map are left out of centres, and placed leads from there back
    // to the stop. With the second of three stops missing, placed is 0, 2, and k = 1 is the stop
    // drawn with number 3. circles keeps an entry for each stop, so its indices are those of
    // m_stops.
    QList<int> placed;
    QList<branchdrawing::Circle> circles;
    for (int i = 0; i < m_stops.size(); ++i) {
        const QPointF centre(m_stops.at(i).lon, m_stops.at(i).lat);
        const bool onMap = isOnMap(m_stops.at(i));
        circles << branchdrawing::Circle { onMap, centre, m_stops.at(i).radius };
        if (onMap) {
            centres << centre;
            placed << i;
        }
    }
    const QList<branchdrawing::Overlap> overlapping = branchdrawing::overlaps(circles);
    // As the map window draws a branch: zones, sectors, the line, the stops.
    for (int k = 0; k < placed.size(); ++k) {
        const cStop &stop = m_stops.at(placed.at(k));
        if (stop.radius > 0)
            m_drawn << branchdrawing::zone(
                centres.at(k), stop.radius, branchdrawing::zoneKind(placed.at(k), overlapping, false));
        if (stop.has_course && stop.radius > 0)
            m_drawn << branchdrawing::sector(centres.at(k), stop.radius, stop.course_value, stop.course_diff);
    }
    if (centres.size() >= 2)
        m_drawn << branchdrawing::line(centres);
    // The drive, thinned evenly when long, and the fixes inside a zone.
    if (!m_fixes.empty()) {
        // For 12000 fixes the stride is 2, so every second one is taken. The last fix is added
        // after the loop, as the stride may step over it and the line would end short of the
        // drive's end.
        const size_t stride = std::max<size_t>(1, m_fixes.size() / kDrawnPoints);
        QList<QPointF> drive;
        for (size_t i = 0; i < m_fixes.size(); i += stride)
            drive << QPointF(m_fixes[i].lon, m_fixes[i].lat);
        drive << QPointF(m_fixes.back().lon, m_fixes.back().lat);
        m_drawn << new tilemap::Curve(
            drive, QString(), QPen(kDriveColour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const size_t inside = size_t(std::count(m_inside.begin(), m_inside.end(), true));
        const size_t markStride = std::max<size_t>(1, inside / kDrawnMarks);
        size_t seen = 0;
        for (size_t i = 0; i < m_fixes.size(); ++i) {
            // seen counts just the fixes inside a zone, since the test before it ends the
            // expression for the others. With 6000 of them the stride is 3, and the first, fourth,
            // seventh and so on get a mark.
            if (!m_inside[i] || seen++ % markStride != 0)
                continue;
            auto *mark = new tilemap::Dot(QPointF(m_fixes[i].lon, m_fixes[i].lat), QString());
            mark->setColours(kInsideColour, Qt::white);
            mark->setDiameter(7);
            m_drawn << mark;
        }
    }
    for (int k = 0; k < placed.size(); ++k) {
        tilemap::Dot *dot = branchdrawing::stop(centres.at(k), placed.at(k) + 1, m_stops.at(placed.at(k)).name);
        m_stopDots.insert(dot, placed.at(k));
        m_drawn << dot;
    }
    if (!m_fixes.empty()) {
        m_vehicle = new tilemap::Dot(QPointF(m_fixes.front().lon, m_fixes.front().lat), QString());
        m_vehicle->setColours(kVehicleColour, Qt::white);
        m_vehicle->setDiameter(16);
        m_drawn << m_vehicle;
    }
    // Handed over in the order of the list: zones and sectors first, then the branch's line, the
    // drive, the marks, the stops and last the vehicle.
    for (tilemap::Geometry *g : qAsConst(m_drawn))
        m_layer->addGeometry(g);
    // Not after each edit, so the user's own zoom and position survive while a stop is being
    // changed.
    if (!m_fitted)
        fitMap();
}

// Fits the view to the stops and a thinned set of the fixes. A hidden window, or points that
// cannot be fitted, leave m_fitted false, so a later showEvent() or drawMap() tries again.
void cDriveTestWindow::fitMap()
{
    QList<QPointF> points;
    for (const cStop &stop : qAsConst(m_stops)) {
        if (isOnMap(stop))
            points << QPointF(stop.lon, stop.lat);
    }
    const size_t stride = std::max<size_t>(1, m_fixes.size() / 500);
    for (size_t i = 0; i < m_fixes.size(); i += stride)
        points << QPointF(m_fixes[i].lon, m_fixes[i].lat);
    tilemap::FittedView view;
    if (!isVisible() || !tilemap::fitView(points, m_map->size(), 30, 2, 18, &view))
        return;
    m_map->setZoom(view.zoom);
    m_map->setView(view.centre);
    m_fitted = true;
}

// Puts the vehicle at the fix with this index and shows its time since the first fix beside the
// length of the drive. An index outside the fixes, as with no drive at all, clears the text.
void cDriveTestWindow::showFix(int index)
{
    if (m_fixes.empty() || index < 0 || size_t(index) >= m_fixes.size()) {
        m_timeLabel->setText(QString());
        return;
    }
    const cFix &fix = m_fixes[size_t(index)];
    if (m_vehicle)
        m_vehicle->setCoordinate(QPointF(fix.lon, fix.lat));
    m_timeLabel->setText(QStringLiteral("%1 / %2").arg(
        clock(fix.time - m_fixes.front().time), clock(m_fixes.back().time - m_fixes.front().time)));
}

void cDriveTestWindow::playSlot()
{
    if (m_player->isActive()) {
        m_player->stop();
    } else {
        // At the end of the drive Play starts over from the first fix; otherwise it goes on from
        // where the slider stands.
        if (m_slider->value() >= m_slider->maximum())
            m_slider->setValue(0);
        m_player->start();
    }
    m_play->setText(m_player->isActive() ? tr("Pause") : tr("Play"));
}

void cDriveTestWindow::tick()
{
    const int index = m_slider->value();
    if (m_fixes.empty() || index >= m_slider->maximum()) {
        m_player->stop();
        m_play->setText(tr("Play"));
        return;
    }
    // The first fix at least a step of drive time later.
    const double next = m_fixes[size_t(index)].time + kPlayStep;
    // The search starts at the next fix, so each tick moves on by at least one, even over a long
    // gap. With a fix every 0.5 s it goes from index 0 to 2, with one every 5 s from 0 to 1. It
    // relies on times that do not decrease. When no fix is late enough the result is the end,
    // which the next line turns into the last index.
    const auto it = std::lower_bound(
        m_fixes.begin() + index + 1, m_fixes.end(), next, [](const cFix &fix, double time) { return fix.time < time; });
    m_slider->setValue(int(std::min<std::ptrdiff_t>(it - m_fixes.begin(), m_slider->maximum())));
}
