/*
 * Runs the window in which a stop is placed on a tile map and its course is set. createMap()
 * builds the adapters, layers and map control, destroyMap() takes them down, and
 * mapSourceChanged() picks which layers show and which one, m_markerLayer, carries the marker.
 * Mouse, wheel and key events change the marker or the course, after which updateContext() draws
 * the zones, lines and numbers again from m_branch, m_current, m_radius and the marker's
 * coordinate. A non-null m_anglePointer means that the course is being edited, and the event
 * handlers branch on it. View and zoom go through viewChanged(), which keeps m_zoom and the stored
 * zoom in step. The marker, pointer, context shapes, layers and adapters are owned here, so each
 * comes off its layer before it is deleted.
 */
#include "cmapviewer.h"

#include "branchdrawing.h"
#include "canglepointer.h"
#include "cnetworksettingsdialog.h"
#include "cproxyanswer.h"
#include "dot.h"
#include "geodesy.h"
#include "layer.h"
#include "mapadapter.h"
#include "mapcontrol.h"
#include "point.h"
#include "polygon.h"
#include "proxysettings.h"
#include "spheredistance.h"
#include "tilecachefolder.h"
#include "tileloader.h"
#include "tileservers.h"

#include <QAuthenticator>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The position, zoom and source index lie directly in this settings group; the window's own state
// lies in kStateGroup nested inside it.
const QString kGroup = QStringLiteral("MapViewer");
const QString kStateGroup = QStringLiteral("State");
const QString kCurrentMapIndex = QStringLiteral("CurrentMapIndex");
const QString kLastCoord = QStringLiteral("LastCoord");
const QString kCurrentZoom = QStringLiteral("CurrentZoom");
// x is the longitude and y the latitude, as for every coordinate handled here.
const QPointF kDefaultCoord(37.33437, 55.50882);
const int kDefaultZoom = 17;
// setPosition() with the zoom reset shows the stop at street level.
const int kStopZoom = 17;
const QRect kDefaultGeometry(40, 40, 860, 650);
const int kCacheMegabytes = 300;
// A window opened beside the main window keeps this gap from it; where there
// is no room beside it, it is moved this far from its corner.
const int kBesideGap = 10;
const int kCascade = 60;

const QSize kSmallestMap(320, 240);

// Room around the branch when the whole of it is shown, in pixels.
const int kBranchMargin = 40;

// Layer names in the order of cMapViewer's layer enumeration, which is the
// drawing order and that of cTileServers.
const char *const kLayerNames[] = { "OSM", "Google", "GoogleSat", "GoogleHyb" };

// One entry of the source list. Its place in kSources is also the index stored in the settings, so
// reordering the rows changes what a stored index selects.
struct Source
{
    // Marked for translation here and translated by tr() when the entry is added to the combo box.
    const char *text;
    // Bit i set: layer i is shown.
    unsigned visibleLayers;
    // The layer that carries the marker and the context shapes. Each row names the highest of its
    // visible layers: the hybrid row has the mask 4 | 8 = 12, which shows layers 2 and 3, and
    // draws on 3.
    int markerLayer;
};

// Layers by their index in kLayerNames.
const Source kSources[] = {
    { QT_TRANSLATE_NOOP("cMapViewer", "Google Maps (street)"), 1u << 1, 1 },
    { QT_TRANSLATE_NOOP("cMapViewer", "Google Maps (satelite)"), 1u << 2, 2 },
    { QT_TRANSLATE_NOOP("cMapViewer", "Google Maps (hybrid)"), (1u << 2) | (1u << 3), 3 },
    { QT_TRANSLATE_NOOP("cMapViewer", "OpenStreetMap (OSM)"), 1u << 0, 0 },
};
const int kSourceCount = int(sizeof(kSources) / sizeof(kSources[0]));

} // namespace

// The widgets come first, because createMap() already uses the source list, the whole-branch
// button and the course hint through mapSourceChanged() and updateContext().
cMapViewer::cMapViewer(QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *top = new QHBoxLayout;
    m_sourceSelector = new QComboBox(central);
    m_sourceSelector->setObjectName(QStringLiteral("mapSourceSelector"));
    auto *settingsButton = new QToolButton(central);
    settingsButton->setObjectName(QStringLiteral("mapSettingsButton"));
    settingsButton->setToolTip(tr("Settings"));
    m_wholeBranchButton = new QPushButton(wholeBranchText(false), central);
    m_wholeBranchButton->setObjectName(QStringLiteral("wholeBranchButton"));
    m_wholeBranchButton->setCheckable(true);
    // updateContext() enables it once at least two stops of the branch have a position.
    m_wholeBranchButton->setEnabled(false);
    top->addWidget(m_sourceSelector);
    top->addWidget(m_wholeBranchButton);
    top->addStretch();
    // Aligned, so that the tool button's fixed height does not cap the row's
    // and the push button keeps the height of the window's others.
    top->addWidget(settingsButton, 0, Qt::AlignVCenter);

    m_mapContainer = new QWidget(central);
    m_mapContainer->setObjectName(QStringLiteral("mapContainer"));
    // Room to place a stop and turn its course, however small the window.
    m_mapContainer->setMinimumSize(kSmallestMap);
    auto *containerLayout = new QVBoxLayout(m_mapContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);

    auto *bottom = new QHBoxLayout;
    m_okButton = new QPushButton(tr("OK"), central);
    m_okButton->setObjectName(QStringLiteral("mapOkButton"));
    // Stays disabled until setStopName() is given a name that is not empty; okSlot() relies on
    // this state too.
    m_okButton->setEnabled(false);
    m_cancelButton = new QPushButton(tr("Cancel"), central);
    m_cancelButton->setObjectName(QStringLiteral("mapCancelButton"));
    bottom->addWidget(m_okButton);
    bottom->addWidget(m_cancelButton);
    m_courseHint = new QLabel(tr("Hold Ctrl to set the course: click or press the arrow keys for the heading, turn "
                                 "the wheel for the tolerance."),
        central);
    m_courseHint->setObjectName(QStringLiteral("courseHint"));
    m_courseHint->setWordWrap(true);
    m_courseHint->hide();
    bottom->addWidget(m_courseHint, 1);

    layout->addLayout(top);
    layout->addWidget(m_mapContainer, 1);
    layout->addLayout(bottom);
    setCentralWidget(central);

    for (const Source &source : kSources)
        m_sourceSelector->addItem(tr(source.text));

    // Connected after the list is filled, so adding the entries calls nothing. Queued, because
    // setCurrentIndex() below may emit the signal before createMap() has made the layers; the slot
    // then runs from the event loop, when they exist.
    connect(m_sourceSelector, qOverload<int>(&QComboBox::currentIndexChanged), this, &cMapViewer::mapSourceChanged,
        Qt::QueuedConnection);
    connect(settingsButton, &QToolButton::clicked, this, &cMapViewer::settingsSlot);
    connect(m_wholeBranchButton, &QPushButton::toggled, this, &cMapViewer::showWholeBranch);
    connect(m_okButton, &QPushButton::clicked, this, &cMapViewer::okSlot);
    connect(m_cancelButton, &QPushButton::clicked, this, &cMapViewer::cancelSlot);
    // Wherever the focus is in the window, Enter confirms and Escape cancels.
    for (int key : { int(Qt::Key_Return), int(Qt::Key_Enter) })
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &cMapViewer::okSlot);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &cMapViewer::cancelSlot);
    // eventFilter() passes the container's size changes on to the map control.
    m_mapContainer->installEventFilter(this);

    QSettings settings;
    settings.beginGroup(kGroup);
    int index = settings.value(kCurrentMapIndex, 0).toInt();
    // With four sources the valid indexes are 0 to 3; a stored 4 or -1 falls back to the first
    // source.
    if (index < 0 || index >= m_sourceSelector->count())
        index = 0;
    m_sourceSelector->setCurrentIndex(index);

    createMap();
    applyProxySettings();
    restoreMapState();
    retranslate();
}

// The state is saved while the window still has its geometry. The remembered position and zoom are
// members of their own, so they do not depend on the map control.
cMapViewer::~cMapViewer()
{
    saveMapState();
    destroyMap();
}

// Leaves every map pointer null, so createMap() can call it both before the first map exists and
// when replacing one. Shapes leave the layer first, since m_markerLayer is one of the layers
// deleted further down.
void cMapViewer::destroyMap()
{
    removeContext();
    if (m_markerLayer) {
        m_markerLayer->removeGeometry(m_anglePointer);
        m_markerLayer->removeGeometry(m_stopMarker);
    }
    m_markerLayer = nullptr;
    if (m_mc) {
        // Cuts all signals of the map control, so that no slot of this window runs on a
        // half-dismantled map.
        m_mc->disconnect();
        for (tilemap::MapLayer *layer : m_layers)
            m_mc->removeLayer(layer);
    }
    // Taken by reference, so that the array's own entries become null. The layers go before the
    // adapters they were constructed with.
    for (tilemap::MapLayer *&layer : m_layers) {
        delete layer;
        layer = nullptr;
    }
    for (tilemap::MapAdapter *&adapter : m_adapters) {
        delete adapter;
        adapter = nullptr;
    }
    delete m_anglePointer;
    m_anglePointer = nullptr;
    delete m_stopMarker;
    m_stopMarker = nullptr;
    delete m_mc;
    m_mc = nullptr;
}

// Builds the map from the current settings, replacing an existing one. The marker's coordinate is
// copied out first, because destroyMap() deletes the marker; the course and the branch are plain
// members and survive the rebuild.
void cMapViewer::createMap()
{
    const bool hadMarker = m_stopMarker != nullptr;
    const QPointF markerPosition = hadMarker ? m_stopMarker->coordinate() : QPointF();
    destroyMap();

    // The loop below uses one index for the names, the adapters and the tile servers' layers, so
    // the three lists must agree in length.
    static_assert(sizeof(kLayerNames) / sizeof(kLayerNames[0]) == LayerCount, "one name per layer");
    static_assert(int(LayerCount) == int(cTileServers::LayerCount), "the tile servers' layers");
    for (int i = 0; i < LayerCount; ++i) {
        m_adapters[i] = cTileServers::newAdapter(cTileServers::Layer(i));
        m_layers[i] = new tilemap::MapLayer(QString::fromLatin1(kLayerNames[i]), m_adapters[i], true);
    }
    QSettings settings;
    settings.beginGroup(kGroup);

    // Without waiting for the store: the tiles that fail meanwhile are
    // asked for again once the password is here.
    m_proxyAnswer = new cProxyAnswer(this);
    // The map is checked because m_mc is null between destroyMap() and the making of the next
    // control.
    connect(m_proxyAnswer, &cProxyAnswer::passwordFetched, this, [this]() {
        applyProxySettings();
        if (m_mc)
            m_mc->updateRequestNew();
    });
    m_mc = new tilemap::MapControl(m_mapContainer);
    const QString cache = tilecache::folder();
    // With no cache folder the map runs without the persistent cache.
    if (!cache.isEmpty())
        m_mc->enablePersistentCache(QDir(cache), kCacheMegabytes);
    m_mc->showScale(true);
    m_mc->showCrosshairs(false);
    // Moves must be reported with no button held, since turning the course with the mouse needs
    // only Ctrl.
    m_mc->setAttribute(Qt::WA_MouseTracking);
    // For the tooltips of overlapping zones.
    m_mc->installEventFilter(this);
    m_mapContainer->layout()->addWidget(m_mc);
    m_mc->resize(m_mapContainer->size());

    connect(m_mc, &tilemap::MapControl::mouseEventCoordinate, this, &cMapViewer::mouseEventCoordinate);
    connect(m_mc, &tilemap::MapControl::mouseWheel, this, &cMapViewer::mouseWheelEvent);
    connect(
        m_mc->tileLoader(), &tilemap::TileLoader::proxyAuthenticationRequired, m_proxyAnswer, &cProxyAnswer::answer);
    // Added in index order, which puts the hybrid layer over the satellite one.
    for (tilemap::MapLayer *layer : m_layers)
        m_mc->addLayer(layer);

    m_rememberedPosition = settings.value(kLastCoord, kDefaultCoord).toPointF();
    m_zoom = settings.value(kCurrentZoom, kDefaultZoom).toInt();
    m_mc->setZoom(m_zoom);
    m_mc->setView(m_rememberedPosition);
    m_mc->updateRequestNew();

    // The source comes first: without it there is no marker layer to put
    // the restored marker on and to centre the map with.
    mapSourceChanged(m_sourceSelector->currentIndex());
    // This also sets the zoom to kStopZoom and releases the whole-branch button; settingsSlot()
    // puts both back after a rebuild.
    if (hadMarker)
        setPosition(markerPosition, true);

    // Connected last, so that the views set while building do not reach viewChanged() through the
    // signal.
    connect(m_mc, &tilemap::MapControl::viewChanged, this, &cMapViewer::viewChanged);
    m_mc->setFocus();
}

// Moves everything drawn from the old marker layer to the new one. The context must go first:
// removeContext() takes its shapes off whatever m_markerLayer points to, so changing the pointer
// earlier would leave deleted shapes on the old layer.
void cMapViewer::mapSourceChanged(int src)
{
    removeContext();
    if (m_markerLayer && m_stopMarker)
        m_markerLayer->removeGeometry(m_stopMarker);
    // Stays null for an index outside kSources, such as the -1 of a combo box without a selection.
    // The other methods test for null before they draw.
    m_markerLayer = nullptr;

    if (src >= 0 && src < kSourceCount) {
        const Source &source = kSources[src];
        // For the mask 12 the test gives 0 for i = 0 and 1, 4 for i = 2 and 8 for i = 3, so only
        // the last two layers become visible.
        for (int i = 0; i < LayerCount; ++i)
            m_layers[i]->setVisible(source.visibleLayers & (1u << i));
        m_markerLayer = m_layers[source.markerLayer];
        if (m_stopMarker)
            m_markerLayer->addGeometry(m_stopMarker);
        updateContext();
    }
    // Takes the focus off the source list, which would otherwise use the arrow keys to change its
    // entry.
    m_mc->setFocus();

    // Only a change made through the list is stored. createMap() calls this method directly, and
    // then the sender is not the selector.
    if (sender() == m_sourceSelector) {
        QSettings settings;
        settings.beginGroup(kGroup);
        settings.setValue(kCurrentMapIndex, src);
        settings.sync();
    }
}

// The old marker leaves its layer before it is deleted. Adding the new one is left to the caller,
// because there may be no marker layer.
void cMapViewer::newMarker(const QPointF &position)
{
    if (m_stopMarker) {
        if (m_markerLayer)
            m_markerLayer->removeGeometry(m_stopMarker);
        delete m_stopMarker;
    }
    m_stopMarker = new tilemap::ImagePoint(
        position.x(), position.y(), QStringLiteral(":/icon/marker.png"), tr("Stop"), tilemap::Point::BottomMiddle);
}

// Without a marker layer only the marker is made; mapSourceChanged() adds it once a layer is
// chosen.
void cMapViewer::setPosition(const QPointF &position, bool resetZoom)
{
    newMarker(position);
    if (m_markerLayer) {
        m_markerLayer->addGeometry(m_stopMarker);
        m_mc->setView(position);
        const int zoom = resetZoom ? kStopZoom : m_zoom;
        m_mc->setZoom(zoom);
        // Called directly because the signal is not connected yet when createMap() comes through
        // here. If the signal has already reported the same zoom, the call changes nothing.
        viewChanged(position, zoom);
        updateContext();
        m_mc->update();
    }
    // The view is the stop's now, not the whole branch's.
    const QSignalBlocker blocker(m_wholeBranchButton);
    // With its signals blocked the button does not call showWholeBranch(false), which would force
    // kStopZoom even when resetZoom is false. The text therefore has to be set here by hand.
    m_wholeBranchButton->setChecked(false);
    m_wholeBranchButton->setText(wholeBranchText(false));
    m_mc->setFocus();
}

// `ok` is set to true in either case, since the remembered position stands in for a missing
// marker.
QPointF cMapViewer::position(bool *ok) const
{
    if (ok)
        *ok = true;
    return m_stopMarker ? m_stopMarker->coordinate() : m_rememberedPosition;
}

void cMapViewer::setCourseValues(int value, int tolerance)
{
    m_courseValue = value;
    m_courseTolerance = tolerance;
    m_courseSet = true;
    updateContext();
}

// The values are written even when no course is set, and may then be left from an earlier one, so
// the caller has to go by the return value.
bool cMapViewer::courseValues(int *value, int *tolerance) const
{
    if (value)
        *value = m_courseValue;
    if (tolerance)
        *tolerance = m_courseTolerance;
    return m_courseSet;
}

void cMapViewer::clearCourse()
{
    m_courseSet = false;
    updateContext();
}

// Swaps the marker on the layer for the course pointer. The marker object is kept, because its
// coordinate is still the stop's position and the centre for bearings. The call does nothing
// without a marker, a course or a layer, or when editing has already begun.
void cMapViewer::beginCourseEditing()
{
    if (!m_stopMarker || !m_courseSet || m_anglePointer || !m_markerLayer)
        return;
    m_markerLayer->removeGeometry(m_stopMarker);
    m_anglePointer = new cAnglePointer;
    m_anglePointer->setCourse(m_courseValue, m_courseTolerance);
    m_anglePointer->setCenter(m_stopMarker->coordinate());
    m_markerLayer->addGeometry(m_anglePointer);
    // While the course is edited the map must neither pan nor zoom, as the same mouse moves and
    // wheel turns change the heading and the tolerance.
    m_mc->setMouseMode(tilemap::MapControl::None);
    m_mc->enableMouseWheelEvents(false);
}

// Undoes beginCourseEditing(). Key release, OK, Cancel and hiding all call it, so a second call
// must be harmless: it returns at once when there is no pointer.
void cMapViewer::endCourseEditing()
{
    if (!m_anglePointer)
        return;
    // The result is read from the pointer before it is deleted, and also decides whether a course
    // remains set.
    m_courseSet = m_anglePointer->course(&m_courseValue, &m_courseTolerance);
    if (m_markerLayer)
        m_markerLayer->removeGeometry(m_anglePointer);
    delete m_anglePointer;
    m_anglePointer = nullptr;
    if (m_markerLayer && m_stopMarker)
        m_markerLayer->addGeometry(m_stopMarker);
    m_mc->setMouseMode(tilemap::MapControl::Panning);
    m_mc->enableMouseWheelEvents(true);
}

// Needs m_anglePointer, which every caller checks first. Adding 360 between the two remainders
// keeps the value within 0 to 359, since % can give a negative result: 0 - 1 gives -1, then 359,
// and 358 + 5 = 363 gives 3.
void cMapViewer::changeCourse(int delta)
{
    m_courseValue = ((m_courseValue + delta) % 360 + 360) % 360;
    m_anglePointer->setCourse(m_courseValue, m_courseTolerance);
    updateContext();
    m_mc->update();
}

// Like changeCourse(), needs the pointer. The limits hold for steps of one, which is what the
// callers pass: 179 goes up to 180 and stops there, 2 goes down to 1 and stops there.
void cMapViewer::changeTolerance(int delta)
{
    // The tolerance stays within 1 to 180 degrees.
    if ((delta > 0 && m_courseTolerance > 179) || (delta < 0 && m_courseTolerance < 2))
        return;
    m_courseTolerance += delta;
    m_anglePointer->setDiff(m_courseTolerance);
    updateContext();
    m_mc->update();
}

void cMapViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control) {
        // A held key repeats its press event; only the first one starts the editing.
        if (!event->isAutoRepeat()) {
            qDebug() << "Pressed!";
            beginCourseEditing();
        }
        return;
    }
    // Outside course editing the arrow keys go on to the base class.
    if (m_anglePointer) {
        switch (event->key()) {
        case Qt::Key_Left:
            changeCourse(1);
            return;
        case Qt::Key_Right:
            changeCourse(-1);
            return;
        case Qt::Key_Up:
            changeTolerance(1);
            return;
        case Qt::Key_Down:
            changeTolerance(-1);
            return;
        default:
            break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void cMapViewer::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) {
        qDebug() << "Released!";
        endCourseEditing();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// Each wheel event counts as one degree, whatever the size of `delta`; only its sign matters.
void cMapViewer::mouseWheelEvent(int delta)
{
    if (!m_anglePointer || delta == 0)
        return;
    changeTolerance(delta > 0 ? 1 : -1);
}

// Has two modes. During course editing a press points the course at the mouse and moves turn it;
// otherwise a press and release without movement places the marker, and a press with movement is a
// drag that leaves the marker alone.
void cMapViewer::mouseEventCoordinate(const QMouseEvent *e, QPointF coord)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_anglePointer && m_markerLayer) {
            // Compass bearing from the stop to the pressed point, on screen.
            const tilemap::MapAdapter *adapter = m_markerLayer->mapadapter();
            // Both points go through the same adapter, so their difference is in screen pixels.
            // Screen y grows downwards, hence the swapped order for y: a press 100 pixels to the
            // right gives atan2(100, 0) = 90, one to the left gives -90, which becomes 270.
            const QPoint stop = adapter->coordinateToDisplay(m_stopMarker->coordinate());
            const QPoint pressed = adapter->coordinateToDisplay(coord);
            double bearing
                = qRadiansToDegrees(std::atan2(double(pressed.x() - stop.x()), double(stop.y() - pressed.y())));
            if (bearing < 0)
                bearing += 360;
            // Handed over as a difference, so that changeCourse() does the wrapping. A bearing of
            // 359.6 rounds to 360 and ends as 0.
            changeCourse(qRound(bearing) - m_courseValue);
        } else if (!m_anglePointer) {
            m_pressed = true;
            m_dragging = false;
        }
        // Kept in both modes: the next move is measured from here, for the size of a turn as well
        // as for telling a drag from a click.
        m_lastMouseX = e->x();
        m_lastMouseY = e->y();
        break;
    case QEvent::MouseMove:
        if (m_anglePointer) {
            // Faster movements turn the course in larger steps; right turns
            // it anticlockwise, as the arrow follows the mouse over its head.
            const int d = e->x() - m_lastMouseX;
            const int distance = std::abs(d);
            const int step = distance >= 10 ? 5 : distance >= 5 ? 3 : distance >= 1 ? 1 : 0;
            // A move of 12 pixels to the right changes the course by -5, one of 7 by -3 and one of
            // 2 by -1. A purely vertical move has a distance of 0 and changes nothing.
            if (step)
                changeCourse(d > 0 ? -step : step);
        } else if (m_pressed && (e->x() != m_lastMouseX || e->y() != m_lastMouseY)) {
            // A move event that reports the same pixel again does not make the click a drag.
            m_dragging = true;
        }
        m_lastMouseX = e->x();
        m_lastMouseY = e->y();
        break;
    case QEvent::MouseButtonRelease:
        // Only a press seen here places the marker: a press that set the
        // course, with Ctrl let go before the button, does not.
        if (!m_anglePointer && m_pressed && !m_dragging) {
            newMarker(coord);
            // Held in memory for now; OK, Cancel and the destructor write it to the settings.
            m_rememberedPosition = coord;
            if (m_markerLayer)
                m_markerLayer->addGeometry(m_stopMarker);
            updateContext();
            m_mc->update();
        }
        // Cleared on every release, so that a press from course editing or an earlier drag cannot
        // affect the next click.
        m_pressed = false;
        m_dragging = false;
        break;
    default:
        break;
    }
}

// Returning on an unchanged zoom keeps panning, which reports a new view each time, from writing
// the settings.
void cMapViewer::viewChanged(QPointF coordinate, int zoom)
{
    Q_UNUSED(coordinate)
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kCurrentZoom, zoom);
    settings.sync();
    qDebug() << "Map zoomed:" << zoom;
}

// Without a marker the previously remembered position is left as it is, in memory and in the
// settings.
void cMapViewer::rememberMarkerPosition()
{
    if (!m_stopMarker)
        return;
    m_rememberedPosition = m_stopMarker->coordinate();
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kLastCoord, m_rememberedPosition);
    settings.sync();
}

void cMapViewer::setStopName(const QString &name)
{
    m_stopName = name;
    m_okButton->setEnabled(!name.isEmpty());
    retranslate();
}

void cMapViewer::retranslate()
{
    setWindowTitle(m_stopName.isEmpty() ? tr("Map") : tr("Map: %1").arg(m_stopName));
}

void cMapViewer::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void cMapViewer::okSlot()
{
    // Enter reaches here without the button: nothing to hand over then.
    if (!m_okButton->isEnabled())
        return;
    // Must come before ok() is emitted, so that a receiver calling courseValues() gets what the
    // pointer showed last, even with Ctrl still held.
    endCourseEditing();
    rememberMarkerPosition();
    hide();
    emit ok();
}

// Emits nothing, but still remembers the marker's position for the next run.
void cMapViewer::cancelSlot()
{
    endCourseEditing();
    rememberMarkerPosition();
    // Cleared only after endCourseEditing(), which sets the flag from the pointer and would bring
    // the course back.
    m_courseSet = false;
    updateContext();
    hide();
}

// Keeps a copy of the list. An index outside it, such as 5 for five stops, becomes -1: no stop of
// the branch is then the edited one, and its radius is 0.
void cMapViewer::setBranch(const QList<cMapStop> &stops, int current)
{
    m_branch = stops;
    m_current = current >= 0 && current < stops.size() ? current : -1;
    m_radius = m_current >= 0 ? stops.at(m_current).radius : 0;
    updateContext();
}

void cMapViewer::clearBranch()
{
    m_branch.clear();
    m_current = -1;
    m_radius = 0;
    updateContext();
}

void cMapViewer::setRadius(int metres)
{
    m_radius = qMax(0, metres);
    // The copy in m_branch has to follow, because overlaps() takes the radii from there while
    // updateContext() draws the edited zone from m_radius.
    if (m_current >= 0)
        m_branch[m_current].radius = m_radius;
    updateContext();
}

// The marker takes precedence over the listed position, so zones and lines follow the stop as it
// is moved. Until there is a marker, the listed position counts. `position` is left untouched when
// the result is false.
bool cMapViewer::stopPosition(int index, QPointF *position) const
{
    if (index == m_current && m_stopMarker) {
        *position = m_stopMarker->coordinate();
        return true;
    }
    if (index < 0 || index >= m_branch.size() || m_branch.at(index).position.isNull())
        return false;
    *position = m_branch.at(index).position;
    return true;
}

QList<branchdrawing::Overlap> cMapViewer::overlaps() const
{
    QList<branchdrawing::Circle> circles;
    for (int i = 0; i < m_branch.size(); ++i) {
        QPointF centre;
        const bool placed = stopPosition(i, &centre);
        // A stop that is not placed still gets an entry, so that an index in the result is also an
        // index in m_branch.
        circles << branchdrawing::Circle { placed, centre, m_branch.at(i).radius };
    }
    return branchdrawing::overlaps(circles);
}

QString cMapViewer::overlapText(const QPointF &coordinate) const
{
    QStringList lines;
    for (const branchdrawing::Overlap &o : overlaps()) {
        bool inside = false;
        for (int index : { o.first, o.second }) {
            QPointF centre;
            stopPosition(index, &centre);
            // Lying in either zone of the pair is enough; the point need not be in the shared
            // area.
            inside = inside || tilemap::distanceMetres(centre, coordinate) <= m_branch.at(index).radius;
        }
        // The overlap is shown in whole metres but never as 0: 0.3 rounds to 0 and is given as 1,
        // while 12.6 is given as 13.
        if (inside)
            lines << tr("The zones of \"%1\" and \"%2\" overlap by %3 m")
                         .arg(m_branch.at(o.first).name, m_branch.at(o.second).name)
                         .arg(qMax(1, qRound(o.metres)));
    }
    return lines.join(QLatin1Char('\n'));
}

// Has to run while m_markerLayer is still the layer that the shapes were added to.
void cMapViewer::removeContext()
{
    for (tilemap::Geometry *g : qAsConst(m_context)) {
        if (m_markerLayer)
            m_markerLayer->removeGeometry(g);
        delete g;
    }
    m_context.clear();
}

// Discards and rebuilds all context shapes, so it can be called after any change of marker,
// branch, radius, course or source. The order in which shapes enter m_context is the order in
// which they are drawn.
void cMapViewer::updateContext()
{
    m_courseHint->setVisible(m_courseSet);
    removeContext();
    QPointF dummy;
    int placed = 0;
    for (int i = 0; i < m_branch.size(); ++i)
        placed += stopPosition(i, &dummy);
    // Each placed stop adds 1 to the count. Of three stops with one still at (0, 0), two count and
    // the button is enabled.
    m_wholeBranchButton->setEnabled(placed >= 2);
    if (!m_markerLayer)
        return;

    const QList<branchdrawing::Overlap> overlapping = overlaps();
    auto zone = [&](int index, const QPointF &centre, int radius, bool current) {
        m_context << branchdrawing::zone(centre, radius, branchdrawing::zoneKind(index, overlapping, current));
    };

    // The other zones first, so that the stop's own is drawn over them.
    QList<QPointF> line;
    for (int i = 0; i < m_branch.size(); ++i) {
        QPointF centre;
        // The line skips a stop that is not placed and joins its neighbours directly.
        if (!stopPosition(i, &centre))
            continue;
        line << centre;
        if (i != m_current && m_branch.at(i).radius > 0)
            zone(i, centre, m_branch.at(i).radius, false);
    }
    if (line.size() >= 2)
        m_context << branchdrawing::line(line);
    // Needs only the marker and a radius, so the zone also appears when setRadius() was called
    // without a branch and m_current is -1.
    if (m_stopMarker && m_radius > 0) {
        const QPointF centre = m_stopMarker->coordinate();
        zone(m_current, centre, m_radius, true);
        if (m_courseSet)
            m_context << branchdrawing::sector(centre, m_radius, m_courseValue, m_courseTolerance);
    }
    for (int i = 0; i < m_branch.size(); ++i) {
        QPointF centre;
        if (i == m_current || !stopPosition(i, &centre))
            continue;
        // The number is the place in the branch, not among the placed stops: if the second of
        // three is missing, the others still read 1 and 3. The edited stop gets none, as its
        // marker stands there.
        m_context << branchdrawing::stop(centre, i + 1, m_branch.at(i).name);
    }

    for (tilemap::Geometry *g : qAsConst(m_context))
        m_markerLayer->addGeometry(g);
    // The marker, or the course pointer, stays on top.
    for (tilemap::Geometry *top :
        { static_cast<tilemap::Geometry *>(m_stopMarker), static_cast<tilemap::Geometry *>(m_anglePointer) }) {
        // Removing and adding again moves the shape to the end of the layer. Only a shape already
        // on the layer is treated so: during course editing the marker is off it and must not
        // return beside the pointer.
        if (top && m_markerLayer->geometries().contains(top)) {
            m_markerLayer->removeGeometry(top);
            m_markerLayer->addGeometry(top);
        }
    }
}

// Follows the button's toggled signal. Where other code changes the view itself, it blocks that
// signal so that this method does not move the map again.
void cMapViewer::showWholeBranch(bool whole)
{
    m_wholeBranchButton->setText(wholeBranchText(whole));
    if (!whole) {
        if (m_stopMarker) {
            m_mc->setView(m_stopMarker->coordinate());
            m_mc->setZoom(kStopZoom);
            viewChanged(m_stopMarker->coordinate(), kStopZoom);
        }
        return;
    }
    // The zones' edges, so that no zone is cut off.
    QList<QPointF> extent;
    for (int i = 0; i < m_branch.size(); ++i) {
        QPointF centre;
        if (!stopPosition(i, &centre))
            continue;
        // For the edited stop m_radius is the value in force.
        const int radius = i == m_current ? m_radius : m_branch.at(i).radius;
        for (double bearing : { 0.0, 90.0, 180.0, 270.0 })
            extent << tilemap::destination(centre, radius, bearing);
    }
    tilemap::FittedView view;
    // When no fitting view is found, the map stays where it is.
    if (!tilemap::fitView(extent, m_mc->size(), kBranchMargin, 0, kStopZoom, &view))
        return;
    m_mc->setZoom(view.zoom);
    m_mc->setView(view.centre);
    viewChanged(view.centre, view.zoom);
}

void cMapViewer::settingsSlot()
{
    cProxySettings proxy = cProxySettings::read();
    auto *dialog = new cNetworkSettingsDialog(this);
    dialog->setProxySettings(proxy.type, proxy.host, proxy.port, proxy.user, proxy.password);
    if (proxy.passwordUnread)
        dialog->setPasswordUnread();
    QStringList servers;
    for (int i = 0; i < cTileServers::LayerCount; ++i)
        servers << cTileServers::address(cTileServers::Layer(i));
    dialog->setTileServers(servers);
    // Holds `proxy` by reference, which is valid because exec() returns before this method ends.
    // The result is empty when the settings were stored, otherwise the message for the user.
    dialog->setConfirmation([dialog, &proxy] {
        dialog->proxySettings(&proxy.type, &proxy.host, &proxy.port, &proxy.user, &proxy.password);
        // In force before anything else runs: storing the password waits
        // for the credential store, and tiles asked for meanwhile must not
        // go out the old way.
        QNetworkProxy::setApplicationProxy(proxy.proxy());
        QString error;
        if (proxy.write(&error))
            return QString();
        return tr("The proxy password could not be put into the credential store: %1\n"
                  "It is used until the program ends and will not be remembered.")
            .arg(error);
    });
    if (dialog->exec() == QDialog::Accepted) {
        const QStringList chosen = dialog->tileServers();
        // Stored before createMap(), which makes the adapters anew. value() gives an empty string
        // if the list is shorter than the number of layers.
        for (int i = 0; i < cTileServers::LayerCount; ++i)
            cTileServers::store(cTileServers::Layer(i), chosen.value(i));
        // The map is made again for the new settings, but the user's view,
        // the whole branch among it, stays as it was.
        const QPointF centre = m_mc->currentCoordinate();
        const int zoom = m_mc->currentZoom();
        // Read before the rebuild, because setPosition() inside createMap() releases the button
        // when there is a marker.
        const bool wholeBranch = m_wholeBranchButton->isChecked();
        createMap();
        applyProxySettings();
        m_mc->setZoom(zoom);
        m_mc->setView(centre);
        // Stores the user's zoom again. With a marker present the rebuild has put kStopZoom into
        // m_zoom and the settings, so a zoom of 12 would otherwise be remembered as 17.
        viewChanged(centre, zoom);
        // Unblocked, checking the button would run showWholeBranch() and replace the view just
        // restored.
        const QSignalBlocker blocker(m_wholeBranchButton);
        m_wholeBranchButton->setChecked(wholeBranch);
        m_wholeBranchButton->setText(wholeBranchText(wholeBranch));
    }
    delete dialog;
}

void cMapViewer::saveMapState()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.beginGroup(kStateGroup);
    settings.setValue(QStringLiteral("State"), saveState());
    settings.setValue(QStringLiteral("IsMaximized"), isMaximized());
    settings.setValue(QStringLiteral("Geometry"), geometry());
    // Leaves the nested group, so that the next two values land where createMap() reads them.
    settings.endGroup();
    settings.setValue(kLastCoord, m_rememberedPosition);
    settings.setValue(kCurrentZoom, m_zoom);
    settings.endGroup();
    settings.sync();
}

void cMapViewer::restoreMapState()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.beginGroup(kStateGroup);
    restoreState(settings.value(QStringLiteral("State")).toByteArray());
    const QVariant geometry = settings.value(QStringLiteral("Geometry"));
    setGeometry(geometry.isValid() ? geometry.toRect() : kDefaultGeometry);
    // A window never moved yet opens beside the main window, not over it.
    m_placeBesideParent = !geometry.isValid();
    // Maximised when it is next shown: the window stays hidden until the
    // stop editor opens it.
    if (settings.value(QStringLiteral("IsMaximized"), false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Watches two objects: the container, for its size, and the map control, for its tooltips. The
// filter is on the container before the first map is made, hence the checks of m_mc.
bool cMapViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mapContainer && event->type() == QEvent::Resize && m_mc)
        m_mc->resize(m_mapContainer->size());
    if (watched == m_mc && m_mc && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = overlapText(m_mc->displayToCoordinate(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_mc);
        // The tooltip request is fully handled here, with or without a text, and goes no further.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The text names what the next click does, not the state that `whole` describes.
QString cMapViewer::wholeBranchText(bool whole)
{
    return whole ? tr("Back to the stop") : tr("Show the whole branch");
}

// Called on every show, because the size hints are right only once the style sheet has been
// applied.
void cMapViewer::keepControlsWhole()
{
    // The style sheet's minimum widths, set when the window is polished, are
    // below what the texts need, and would let the layout cut them: the
    // window shrinks only as far as every control shows whole.
    m_sourceSelector->setMinimumWidth(m_sourceSelector->sizeHint().width());
    for (QPushButton *button : { m_okButton, m_cancelButton })
        button->setMinimumWidth(button->sizeHint().width());
    // Wide enough for either text, so that toggling it moves nothing, and
    // with room at its ends: the style sheet's hint puts the text up to the
    // frame.
    const QString text = m_wholeBranchButton->text();
    int widest = 0;
    for (bool whole : { false, true }) {
        m_wholeBranchButton->setText(wholeBranchText(whole));
        widest = qMax(widest, m_wholeBranchButton->sizeHint().width());
    }
    m_wholeBranchButton->setText(text);
    // With hints of 90 and 150 pixels and an average character width of 7, the button gets at
    // least 150 + 14 = 164.
    m_wholeBranchButton->setMinimumWidth(widest + 2 * m_wholeBranchButton->fontMetrics().averageCharWidth());
    // The hint wraps into two lines at most, and the window keeps their
    // height: a main window's layout does not grow for a wrapped label by
    // itself, which would then be drawn over the map.
    const int hintWidth = m_courseHint->fontMetrics().horizontalAdvance(m_courseHint->text()) / 2
        + m_courseHint->fontMetrics().averageCharWidth() * 8;
    // Half the text's length plus eight characters, since a line breaks between words and not
    // exactly in the middle: a text of 900 pixels with characters of 7 gives 450 + 56 = 506. The
    // height is then the one needed at that width.
    m_courseHint->setMinimumWidth(hintWidth);
    m_courseHint->setMinimumHeight(m_courseHint->heightForWidth(hintWidth));
}

void cMapViewer::showEvent(QShowEvent *event)
{
    keepControlsWhole();
    if (m_placeBesideParent && parentWidget()) {
        // Done once; later shows leave the window where the user has put it.
        m_placeBesideParent = false;
        const QRect main = parentWidget()->window()->frameGeometry();
        const QScreen *screen = parentWidget()->window()->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        // right() is the last pixel inside the frame, hence the + 1: a main window from x = 100
        // with a width of 800 has right() = 899, and this one starts at 910.
        QRect placed(QPoint(main.right() + 1 + kBesideGap, main.top()), size());
        // Where the screen has no room at the right, down and to the right
        // of the main window's corner, still clear of its title.
        if (!room.isValid() || !room.contains(placed))
            placed.moveTopLeft(main.topLeft() + QPoint(kCascade, kCascade));
        // On the screen as far as it is not larger than the screen.
        if (room.isValid()) {
            // The largest left edge that keeps the window on a screen 1920 wide from x = 0 is 1920
            // - 860 = 1060 for a width of 860. For a window wider than the screen qMax() raises
            // the upper bound to the lower one, so the window starts at the screen's left edge.
            placed.moveLeft(qBound(room.left(), placed.left(), qMax(room.left(), room.right() + 1 - placed.width())));
            placed.moveTop(qBound(room.top(), placed.top(), qMax(room.top(), room.bottom() + 1 - placed.height())));
        }
        move(placed.topLeft());
    }
    QMainWindow::showEvent(event);
}

void cMapViewer::hideEvent(QHideEvent *event)
{
    // A hidden window gets no key release; course editing ends here.
    endCourseEditing();
    QMainWindow::hideEvent(event);
}
