#pragma once

#include <QMainWindow>
#include <QPointF>

#include "branchdrawing.h"

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QMouseEvent;
class cAnglePointer;
class cProxyAnswer;

namespace tilemap {
class Geometry;
class ImagePoint;
class Layer;
class MapAdapter;
class MapControl;
class MapLayer;
} // namespace tilemap

// A stop of the branch that the map window shows around the stop being
// edited.
struct cMapStop
{
    QString name;
    // x = longitude, y = latitude; (0, 0) for a stop not placed yet.
    QPointF position;
    // The zone's radius in metres.
    int radius = 0;
};

// The map window: the user places a stop on a slippy map by clicking, and
// while Ctrl is held adjusts the stop's course with the arrow keys, the
// wheel and the mouse. OK hands the result back through ok(); the window
// remembers its place, map source, position and zoom between runs.
class cMapViewer : public QMainWindow
{
    Q_OBJECT

public:
    explicit cMapViewer(QWidget *parent = nullptr);
    ~cMapViewer() override;

    // Puts the stop marker at `position` (x = longitude, y = latitude) and
    // centres the map on it, at zoom 17 when `resetZoom` is set.
    void setPosition(const QPointF &position, bool resetZoom);
    // The marker's coordinate, or the last remembered position without one.
    QPointF position(bool *ok = nullptr) const;
    void setCourseValues(int value, int tolerance);
    // Returns whether a course is set.
    bool courseValues(int *value = nullptr, int *tolerance = nullptr) const;
    void clearCourse();

    // Shows the stop being edited in its setting: `stops` is its branch in
    // order and `current` the stop's index in it. The stop's zone is drawn
    // around the marker with the stop's radius (and its course sector while
    // a course is set); the other stops, numbered in branch order, with
    // their zones and a line joining them. Overlapping zones are marked.
    // They are context only: clicks place the marker as always.
    void setBranch(const QList<cMapStop> &stops, int current);
    void clearBranch();
    // The stop that OK hands the marker to, named in the title; with an
    // empty name there is none, and OK is disabled.
    void setStopName(const QString &name);
    // The zone radius of the stop being edited, in metres; 0 draws no zone.
    void setRadius(int metres);
    int radius() const { return m_radius; }

signals:
    void ok();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void mapSourceChanged(int src);
    void okSlot();
    void cancelSlot();
    void settingsSlot();
    void mouseEventCoordinate(const QMouseEvent *e, QPointF coord);
    void mouseWheelEvent(int delta);
    void saveMapState();
    void restoreMapState();
    void viewChanged(QPointF coordinate, int zoom);

private:
    void createMap();
    void destroyMap();
    void retranslate();
    // Replaces the marker by a new one at `position`, not yet on a layer.
    void newMarker(const QPointF &position);
    void beginCourseEditing();
    void endCourseEditing();
    void changeCourse(int delta);
    void changeTolerance(int delta);
    void rememberMarkerPosition();
    // Draws the stop's zone and sector and the branch around it anew, under
    // the marker.
    void updateContext();
    void removeContext();
    // Where stop `index` of the branch is, the stop being edited at its
    // marker; false for a stop not placed.
    bool stopPosition(int index, QPointF *position) const;
    QList<branchdrawing::Overlap> overlaps() const;
    // The overlaps of the zones at `coordinate`, for its tooltip.
    QString overlapText(const QPointF &coordinate) const;
    void showWholeBranch(bool whole);
    static QString wholeBranchText(bool whole);
    void keepControlsWhole();

    // The layers in drawing order, and the adapter of each.
    enum LayerIndex { Osm, Google, GoogleSat, GoogleHyb, LayerCount };

    tilemap::MapControl *m_mc = nullptr;
    std::array<tilemap::MapAdapter *, LayerCount> m_adapters {};
    std::array<tilemap::MapLayer *, LayerCount> m_layers {};
    tilemap::Layer *m_markerLayer = nullptr;
    tilemap::ImagePoint *m_stopMarker = nullptr;
    QWidget *m_mapContainer = nullptr;
    QComboBox *m_sourceSelector = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_rememberedPosition;
    int m_zoom = 17;
    cAnglePointer *m_anglePointer = nullptr;
    bool m_courseSet = false;
    int m_courseValue = 0;
    int m_courseTolerance = 0;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    cProxyAnswer *m_proxyAnswer = nullptr;
    QPushButton *m_wholeBranchButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_courseHint = nullptr;
    QString m_stopName;
    bool m_placeBesideParent = false;
    QList<cMapStop> m_branch;
    int m_current = -1;
    int m_radius = 0;
    // What updateContext() drew, in drawing order; owned.
    QList<tilemap::Geometry *> m_context;
};
