#pragma once

#include <QUuid>
#include <QWidget>
#include <memory>

class cPlayer;
class cProjectManager;
struct cRoute;
class cSoundSelector;

namespace Ui {
class cRouteEditor;
}

// The "Main" page: the properties of the selected route, each user edit of
// them handed to the project's document, which the history keeps.
class cRouteEditor : public QWidget
{
    Q_OBJECT

public:
    cRouteEditor(cProjectManager *pm, QWidget *parent = nullptr);
    ~cRouteEditor() override;

    // The width at which the page shows whole, without scrolling sideways.
    int wholeWidth() const;

signals:
    void routeChanged(const QUuid &id, int occurrence = 0);

public slots:
    // Routes may share an identifier; `occurrence` tells which of them
    // (0 is the first route carrying `id` in the project's order).
    void routeSelected(const QUuid &id, int occurrence = 0);
    // Refreshes the name of the route shown; notices about other routes are
    // ignored, or the next edit would store their name into this one.
    void routeChangedSlot(const QUuid &id, int occurrence = 0);
    void clear();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void routeEdited();
    void routeRecordChanged(const QUuid &id, int occurrence);

private:
    void showRoute(const cRoute &route);
    void translateTypes();
    // What an edit made through `widget` is called in the history.
    QString editText(const QObject *widget) const;

    cProjectManager *m_pm = nullptr;
    QUuid m_currentRoute;
    int m_currentOccurrence = 0;
    cPlayer *m_player = nullptr;
    cSoundSelector *m_currentSound = nullptr;
    cSoundSelector *m_nextSound = nullptr;
    cSoundSelector *m_lastSound = nullptr;
    std::unique_ptr<Ui::cRouteEditor> ui;
};
