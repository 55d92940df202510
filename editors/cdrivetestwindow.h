#pragma once

#include "drive.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QTimer;
class cProjectManager;
struct cBranch;

namespace tilemap {
class Dot;
class Geometry;
class GeometryLayer;
class MapControl;
} // namespace tilemap

// The drive test: a recorded drive (a GPX or NMEA file) or one simulated
// along a branch, replayed by the device model against that branch, with
// the branch and the drive on a map, a vehicle moving along the drive on a
// time slider, and what the device did at each stop in a table. It follows
// edits of the branch: projectEdited() computes the results again.
class cDriveTestWindow : public QWidget
{
    Q_OBJECT

public:
    explicit cDriveTestWindow(cProjectManager *pm, QWidget *parent = nullptr);
    ~cDriveTestWindow() override;

    // Tests branch `reverse` of the route `id` (`occurrence` of it).
    void setBranch(const QUuid &id, int occurrence, bool reverse);
    // Reads a drive from a file, with progress and Cancel while it takes
    // long; false (the drive as it was) when it failed or was cancelled.
    bool openDrive(const QString &path);
    // A drive made up from the simulation fields.
    bool simulate();
    const cDriveResult &result() const { return m_result; }
    // The stop of the branch with identifier `id` becomes current in the table.
    void selectStop(const QUuid &id);
    int fixCount() const { return int(m_fixes.size()); }

signals:
    // A row was double-clicked: the stop is to be shown on the Stops page.
    void stopActivated(const QUuid &route, int occurrence, bool reverse, const QUuid &stop);

public slots:
    // The project changed somewhere; the results follow when the branch did.
    void projectEdited();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void openSlot();
    void playSlot();
    void tick();
    void showFix(int index);
    void rowActivated(int row);
    void mapClicked(tilemap::Geometry *geometry);

private:
    void retranslate();
    const cBranch *branch() const;
    // Replays the drive against the branch as it is now and shows it all.
    void evaluate();
    void fillTable();
    void drawMap();
    void clearMap();
    void fitMap();
    void rememberFields() const;
    void restoreFields();

    cProjectManager *m_pm;
    QUuid m_route;
    int m_occurrence = 0;
    bool m_reverse = false;
    // The stops the results are of.
    QList<cStop> m_stops;
    std::vector<cFix> m_fixes;
    // Whether fix i lies inside some zone.
    std::vector<bool> m_inside;
    cDriveResult m_result;
    QString m_source;
    qint64 m_skipped = 0;

    QPushButton *m_open;
    QDoubleSpinBox *m_trackSpeed;
    QDoubleSpinBox *m_speed;
    QDoubleSpinBox *m_period;
    QDoubleSpinBox *m_dwell;
    QDoubleSpinBox *m_noise;
    QSpinBox *m_seed;
    QPushButton *m_simulate;
    QLabel *m_sourceLabel;
    QSplitter *m_splitter;
    tilemap::MapControl *m_map;
    tilemap::GeometryLayer *m_layer;
    QTableWidget *m_table;
    QPushButton *m_play;
    QSlider *m_slider;
    QLabel *m_timeLabel;
    QTimer *m_player;
    QTimer *m_follow;
    // What drawMap() put on the layer; owned.
    QList<tilemap::Geometry *> m_drawn;
    QHash<tilemap::Geometry *, int> m_stopDots;
    tilemap::Dot *m_vehicle = nullptr;
    bool m_fitted = false;
};
