/*
 * Speaks stop names into sound files and gives each finished file to its stops as an edit of the
 * project. A click handles the current stop, while two menu actions handle the whole route. Both
 * ways find a folder, build a plan and hand it to start(), which passes the jobs to the speaker.
 * The speaker reports back through fileSpoken(), which assigns sounds, and speakFinished(), which
 * cleans up and tells the user the result. The plan, the jobs and the outcome belong to one run at
 * a time; m_busy guards them, and beginRun() must reset them before anything reads them.
 */
#include "cspeakbutton.h"

#include "cplayer.h"
#include "cprojectmanager.h"
#include "cspeechdialog.h"
#include "cundostack.h"
#include "windowtitle.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>

namespace {
const QString kFullNameKey = QStringLiteral("Speech/FullName");
}

cSpeakButton::cSpeakButton(cProjectManager *pm, cPlayer *player, PlaceFunction place, QWidget *parent)
    : QToolButton(parent)
    , m_pm(pm)
    , m_player(player)
    , m_place(std::move(place))
    , m_speaker(new cSpeaker(this))
{
    // The button proper emits clicked() and speaks the current stop; only the arrow beside it
    // opens the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    // As wide as its text, beside a sound selector that takes the rest.
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *menu = new QMenu(this);
    m_fullName = menu->addAction(QString());
    m_fullName->setObjectName(QStringLiteral("speakFullNameAction"));
    m_fullName->setCheckable(true);
    // Restored before toggled() is connected below, so reading the setting doesn't write it back.
    m_fullName->setChecked(QSettings().value(kFullNameKey, false).toBool());
    menu->addSeparator();
    m_missing = menu->addAction(QString(), this, &cSpeakButton::speakMissing);
    m_missing->setObjectName(QStringLiteral("speakMissingAction"));
    m_every = menu->addAction(QString(), this, &cSpeakButton::speakEveryStop);
    m_every->setObjectName(QStringLiteral("speakEveryStopAction"));
    menu->addSeparator();
    m_settings = menu->addAction(QString(), this, &cSpeakButton::showSettings);
    m_settings->setObjectName(QStringLiteral("speechSettingsAction"));
    setMenu(menu);
    // The actions were made without text. This call dereferences all of them, so it must stay
    // after the last one is created.
    retranslate();

    connect(this, &QToolButton::clicked, this, &cSpeakButton::speakStop);
    connect(m_fullName, &QAction::toggled, this, [](bool on) {
        QSettings settings;
        settings.setValue(kFullNameKey, on);
        settings.sync();
    });
    connect(m_speaker, &cSpeaker::fileSpoken, this, &cSpeakButton::fileSpoken);
    connect(m_speaker, &cSpeaker::speakFinished, this, &cSpeakButton::speakFinished);
}

void cSpeakButton::retranslate()
{
    setText(tr("Speak"));
    setToolTip(tr("Speak the stop's name into a sound file and give it to the stop"));
    m_fullName->setText(tr("Speak the full name"));
    m_missing->setText(tr("Speak missing sounds"));
    m_every->setText(tr("Speak every stop again..."));
    m_settings->setText(tr("Speech settings..."));
}

void cSpeakButton::setProjectFileName(const QString &fileName)
{
    m_projectFile = fileName;
}

// The folder for the sounds, made if missing; empty when the user gave none
// or it cannot be made, which is said.
QString cSpeakButton::soundFolder()
{
    QString folder;
    if (!m_projectFile.isEmpty()) {
        folder = speechplan::defaultFolder(m_projectFile);
    } else {
        // With no project file the user is asked on every run; the folder chosen last is only
        // where the dialog starts.
        folder = QFileDialog::getExistingDirectory(
            this, tr("Folder for spoken sounds"), m_chosenFolder, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return QString();
        m_chosenFolder = folder;
    }
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        QMessageBox::critical(this, tr("Error"),
            tr("Failed to create the folder:\n%1").arg(QDir::toNativeSeparators(folder)), QMessageBox::Ok);
        return QString();
    }
    return QFileInfo(folder).absoluteFilePath();
}

void cSpeakButton::speakStop()
{
    // The place is asked for at the moment of the click. A negative index means there is no route
    // or stop, and must be caught before at() is called with it.
    const cPlace place = m_place();
    if (m_busy || place.route < 0 || place.stop < 0)
        return;
    const cRoute &route = m_pm->project().routes.at(place.route);
    const cStop &stop = (place.reverse ? route.reverse : route.direct).stops.at(place.stop);
    // Checked before soundFolder(), so that nobody has to choose a folder for a stop that can't be
    // spoken.
    if (speechplan::spokenText(stop, m_fullName->isChecked()).isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("The stop has no name to speak."), QMessageBox::Ok);
        return;
    }
    const QString folder = soundFolder();
    if (folder.isEmpty())
        return;
    m_playWhenDone = true;
    // A plan of one stop, without progress: the user can go on editing, no macro is opened, and
    // the result is played instead of summed up.
    start({ speechplan::forStop(
              m_pm->project(), place.route, place.reverse, place.stop, folder, m_fullName->isChecked()) },
        false);
}

void cSpeakButton::speakMissing()
{
    speakRoute(false);
}

void cSpeakButton::speakEveryStop()
{
    const auto answer = QMessageBox::question(this, tr("Speak every stop again"),
        tr("Every stop of the route gets a newly spoken sound in place of the one it has. Recorded sound files stay "
           "where they are, but the stops no longer use them. Go on?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        speakRoute(true);
}

void cSpeakButton::speakRoute(bool overwrite)
{
    const cPlace place = m_place();
    if (m_busy || place.route < 0)
        return;
    const QString folder = soundFolder();
    if (folder.isEmpty())
        return;
    int unnamed = 0;
    // Stops without a name get no entry in the plan but are counted in `unnamed`, so an empty plan
    // alone doesn't mean that every stop has a sound.
    const QList<speechplan::cSpeech> plan = speechplan::missingSounds(
        m_pm->project(), { place.route }, folder, m_fullName->isChecked(), overwrite, &unnamed);
    if (plan.isEmpty() && unnamed == 0) {
        QMessageBox::information(
            this, tr("Speak missing sounds"), tr("Every stop of the route has a sound already."), QMessageBox::Ok);
        return;
    }
    m_playWhenDone = false;
    m_summaryTitle = overwrite ? tr("Speak every stop again") : tr("Speak missing sounds");
    m_unnamed = unnamed;
    // Only unnamed stops are left. start() can't take an empty plan, as its progress text reads
    // job 0; beginRun() still clears the previous run's results, so the summary reports this run
    // alone.
    if (plan.isEmpty()) {
        beginRun(plan);
        showSummary(QString());
        return;
    }
    start(plan, true);
}

void cSpeakButton::beginRun(const QList<speechplan::cSpeech> &plan)
{
    m_plan = plan;
    // Indexes reported by the speaker refer to m_jobs, not to m_plan; the two are matched by file
    // path.
    m_jobs = speechplan::jobsOf(plan);
    m_spoken.clear();
    m_outcome = speechplan::cRunOutcome();
    m_outcome.plan = plan;
}

void cSpeakButton::showProgressAt(int job)
{
    // `job` counts from zero: job 0 of 3 reads "Speaking 1 of 3".
    m_progress->setLabelText(tr("Speaking %1 of %2:\n%3")
                                 .arg(job + 1)
                                 .arg(m_jobs.size())
                                 .arg(QDir::toNativeSeparators(m_jobs.at(job).path)));
}

void cSpeakButton::start(const QList<speechplan::cSpeech> &plan, bool withProgress)
{
    beginRun(plan);
    m_busy = true;
    // Marks a run over the route: its sounds become one undo step and it ends with a summary.
    m_oneEdit = withProgress;
    setEnabled(false);
    if (withProgress) {
        m_progress = new QProgressDialog(window());
        m_progress->setWindowTitle(tr("Speak missing sounds"));
        windowtitle::keepWhole(m_progress);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setRange(0, m_jobs.size());
        m_progress->setMinimumDuration(0);
        // Otherwise the dialog would reset and hide itself on reaching its maximum, before
        // speakFinished() closes it.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        showProgressAt(0);
        connect(m_progress, &QProgressDialog::canceled, m_speaker, &cSpeaker::cancel);
        m_progress->show();
    }
    m_speaker->speak(m_jobs, speech::storedVoice());
}

void cSpeakButton::fileSpoken(int index, bool ok, const QString &error)
{
    const QString path = m_jobs.value(index).path;
    m_outcome.fileSpoken(path, ok, error);
    if (ok) {
        // One file can serve several stops. If two entries of the plan name the same path, its
        // single report gives the sound to both.
        for (const speechplan::cSpeech &speech : qAsConst(m_plan)) {
            if (speech.file != path)
                continue;
            // A stop whose draft is spoken again into its own file keeps its
            // sound, and counts as spoken all the same.
            if (speechplan::stopIndex(m_pm->project(), speech) >= 0) {
                m_spoken << speech.stopId;
                giveSound(speech);
            }
        }
    }
    if (m_progress) {
        m_progress->setValue(index + 1);
        // The last file has no successor to announce: with 3 jobs, index 2 sets the bar to 3 and
        // leaves the label alone.
        if (index + 1 < m_jobs.size())
            showProgressAt(index + 1);
    }
}

void cSpeakButton::setUndoStack(cUndoStack *stack)
{
    m_undo = stack;
}

void cSpeakButton::giveSound(const speechplan::cSpeech &speech)
{
    // The user may go on editing while a single stop is spoken, but not
    // behind the progress of a longer run.
    if (m_undo && m_oneEdit && !m_editBegun) {
        // Opened at the first sound and not at the start, so a run that speaks nothing leaves no
        // empty step in the history.
        m_undo->beginMacro(tr("speaking stop names"));
        m_editBegun = true;
    }
    const cProject &project = m_pm->project();
    // Looked up again, since edits made while speaking may have moved the stop from its planned
    // position.
    const int index = speechplan::stopIndex(project, speech);
    const cRoute &route = project.routes.at(speech.route);
    // A copy of the stop as it is now, so setStop() replaces the record with only the sound
    // changed.
    cStop stop = (speech.reverse ? route.reverse : route.direct).stops.at(index);
    stop.sound = speech.file;
    // Routes may share an identifier, so the route's index is turned into its occurrence among
    // them.
    const int occurrence = routeOccurrence(project, speech.route);
    cEditNote note;
    note.text = tr("speaking the stop name");
    note.shownBefore.route = speech.routeId;
    note.shownBefore.occurrence = occurrence;
    note.shownBefore.page = cEditPlace::StopsPage;
    note.shownBefore.branch = speech.reverse ? 1 : 0;
    note.shownBefore.stop = speech.stopId;
    note.shownAfter = note.shownBefore;
    m_pm->document()->setStop(speech.routeId, occurrence, note.shownBefore.branch, index, stop, note);
}

void cSpeakButton::closeProgress()
{
    if (!m_progress)
        return;
    // Hidden, not closed: closing a progress dialog reports a cancel.
    disconnect(m_progress, nullptr, m_speaker, nullptr);
    m_progress->hide();
    m_progress->deleteLater();
}

void cSpeakButton::speakFinished(bool, const QString &reason)
{
    // Goes first, so that the window-modal progress dialog isn't in the way of the messages below.
    closeProgress();
    m_busy = false;
    setEnabled(true);
    // Closes the macro only if giveSound() opened one, also after a cancel or a failure, so begin
    // and end stay paired.
    if (m_editBegun && m_undo)
        m_undo->endMacro();
    m_editBegun = false;
    // Sent after the macro has ended, and also for a run that stopped early, with the stops done
    // until then.
    if (!m_spoken.isEmpty())
        emit stopsSpoken(m_spoken);
    if (m_oneEdit) {
        showSummary(reason);
        return;
    }
    // A reason concerns the whole run and goes before failures of single files; the sound plays
    // only when there are neither.
    if (!reason.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), tr("The names could not be spoken:\n%1").arg(reason), QMessageBox::Ok);
    } else if (!m_outcome.failures.isEmpty()) {
        QMessageBox::critical(this, tr("Error"),
            tr("Failed to write these sound files:\n%1").arg(m_outcome.failures.join(QLatin1Char('\n'))),
            QMessageBox::Ok);
    } else if (m_playWhenDone && !m_spoken.isEmpty()) {
        m_player->play(m_jobs.first().path);
    }
}

// Says what a run over the route did: how many stops got a spoken sound,
// and how many did not, and why. The window stays usable meanwhile.
void cSpeakButton::showSummary(const QString &reason)
{
    speechplan::cRunOutcome outcome = m_outcome;
    outcome.unnamed = m_unnamed;
    outcome.spoken = m_spoken.size();
    outcome.reason = reason;
    const QStringList lines = outcome.summary();

    // A new summary replaces the one still open from an earlier run.
    if (m_summary)
        m_summary->close();
    auto *box = new QMessageBox(outcome.failed() ? QMessageBox::Warning : QMessageBox::Information,
        m_summaryTitle, lines.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("speechSummary"));
    // show() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    m_summary = box;
}

void cSpeakButton::showSettings()
{
    cSpeechDialog dialog(m_player, this);
    dialog.exec();
}
