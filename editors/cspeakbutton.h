#pragma once

#include "cspeaker.h"
#include "speechplan.h"

#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QUuid>

#include <functional>

class QMessageBox;
class QProgressDialog;
class cPlayer;
class cProjectManager;
class cUndoStack;
struct cRoute;

// The "Speak" button beside a stop's sound. It speaks the stop's name into a
// sound file beside the project, gives the file to the stop and plays it.
// Its menu chooses the full name, speaks every stop of the route that has no
// sound (or every stop, when asked), and opens the speech settings.
class cSpeakButton : public QToolButton
{
    Q_OBJECT

public:
    // Where the page stands: the route as an index into the project, the
    // branch, the stop as an index into it; -1 for none.
    struct cPlace
    {
        int route = -1;
        bool reverse = false;
        int stop = -1;
    };
    using PlaceFunction = std::function<cPlace()>;

    // The player is the page's and not owned.
    cSpeakButton(cProjectManager *pm, cPlayer *player, PlaceFunction place, QWidget *parent = nullptr);

    // The sounds go into the folder "sounds" beside this file; without one
    // the user picks a folder.
    void setProjectFileName(const QString &fileName);
    void retranslate();
    // The sounds given to stops in one run with its progress shown are one
    // step of this history.
    void setUndoStack(cUndoStack *stack);

signals:
    // These stops were given spoken sounds.
    void stopsSpoken(const QList<QUuid> &stops);

public slots:
    void speakStop();
    void speakMissing();
    void speakEveryStop();
    void showSettings();

private slots:
    void fileSpoken(int index, bool ok, const QString &error);
    void speakFinished(bool ok, const QString &reason);

private:
    QString soundFolder();
    void speakRoute(bool overwrite);
    // Takes `plan` as the run's, with nothing spoken or failed yet.
    void beginRun(const QList<speechplan::cSpeech> &plan);
    void start(const QList<speechplan::cSpeech> &plan, bool withProgress);
    // The progress label for the `job`-th file of the run.
    void showProgressAt(int job);
    void closeProgress();
    void showSummary(const QString &reason);
    // Gives the stop of `speech`, which is still there, its spoken file, as
    // an edit of the project's document.
    void giveSound(const speechplan::cSpeech &speech);

    cProjectManager *m_pm;
    QPointer<cUndoStack> m_undo;
    cPlayer *m_player;
    PlaceFunction m_place;
    QString m_projectFile;
    QString m_chosenFolder;
    cSpeaker *m_speaker;
    QAction *m_fullName;
    QAction *m_missing;
    QAction *m_every;
    QAction *m_settings;

    // The run going on, until its end has been handled here (the speaker's
    // thread may still be ending then).
    bool m_busy = false;
    QList<speechplan::cSpeech> m_plan;
    QList<cSpeaker::cJob> m_jobs;
    QList<QUuid> m_spoken;
    // The files written and those that failed, for the summary.
    speechplan::cRunOutcome m_outcome;
    // The stops of the route left out for want of a name.
    int m_unnamed = 0;
    QString m_summaryTitle;
    QPointer<QMessageBox> m_summary;
    bool m_playWhenDone = false;
    QPointer<QProgressDialog> m_progress;
    // Whether the run's edits go into one, and whether it has begun.
    bool m_oneEdit = false;
    bool m_editBegun = false;
};
