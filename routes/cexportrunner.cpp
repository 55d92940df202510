/*
 * Takes an export from the check of the project to the files on disk, and shows the project's
 * findings on request. run() does the asking, encodes the scripts and makes the folders, then
 * hands the sounds to the converter, whose signals carry the rest: fileProcessed() moves the
 * progress on, and convertFinished() writes the scripts held in m_pendingScripts and reports. The
 * window is disabled from the start of the conversion until convertFinished() or stopConversion()
 * enables it again. An export without sounds skips the converter and ends within run().
 */
#include "cexportrunner.h"

#include "cconverter.h"
#include "cerrordialog.h"
#include "cfindingsdialog.h"
#include "cprojectmanager.h"
#include "csavedialog.h"
#include "cscriptpage.h"
#include "cvalidator.h"
#include "exportplan.h"
#include "windowtitle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QWidget>

cExportRunner::cExportRunner(const cProjectManager *pm, QWidget *parent)
    : QObject(parent)
    , m_pm(pm)
    , m_parent(parent)
{
    m_saveDialog = new cSaveDialog(parent);
    m_saveDialog->hide();
    m_converter = new cConverter(this);
    m_converter->setFileSaveType(cConverter::Overwrite);
    m_converter->setFileNameType(cConverter::ReplaceExtension);
    // Connected once for all exports, so the slots rely on run() having cleared what the previous
    // export left in the members.
    connect(m_converter, &cConverter::convertFinished, this, &cExportRunner::convertFinished);
    connect(m_converter, &cConverter::fileProcessed, this, &cExportRunner::fileProcessed);
    connect(m_converter, &cConverter::fileStarted, this, &cExportRunner::fileStarted);
    connect(m_converter, &cConverter::convertCancelled, this, &cExportRunner::convertCancelled);
    connect(m_converter, &cConverter::ffmpegUnavailable, this, &cExportRunner::ffmpegUnavailable);
}

// The top-level window around the parent widget, so that the whole of it is disabled during a
// conversion.
QWidget *cExportRunner::window() const
{
    return m_parent->window();
}

// The steps that may end the export early, by the user's choice or because of a text that cannot
// be encoded, come before makeFolders(), so they leave no new folders behind. Each index in
// `routes` must be valid in the current project.
void cExportRunner::run(const QList<int> &routes)
{
    bool forced = false;
    if (routes.isEmpty() || !confirmFindings(routes, &forced))
        return;

    // Pages are added in the order of `routes`: below, page(i), routes.at(i) and scripts.at(i) are
    // taken to be the same route.
    m_saveDialog->clearPages();
    for (int index : routes) {
        const cRoute &route = m_pm->project().routes.at(index);
        m_saveDialog->addPage(route.id, route.name, exportplan::scriptText(route), exportplan::baseName(route));
    }

    // The dialog comes back until every route has a file of its own.
    do {
        // The folder is read again in each round, since the user may change it along with the file
        // names.
        if (m_saveDialog->exec() != QDialog::Accepted)
            return;
    } while (!scriptFilesDistinct(routes, exportplan::scriptFolder(m_saveDialog->outputDirectory())));

    QList<const cRoute *> exported;
    for (int index : routes)
        exported << &m_pm->project().routes.at(index);
    // Encoded now and kept as bytes, so the files written after the conversion hold the routes as
    // they stood here, and the pointers in `exported` are not needed once run() returns.
    QList<QByteArray> scripts;
    if (!encodeScripts(exported, scripts))
        return;
    const QStringList sounds = exportplan::soundFiles(exported);
    // Kept in a member because convertFinished() needs the answer after run() has returned.
    m_exportForced = forced;

    const QString output = m_saveDialog->outputDirectory();
    QString failed;
    if (!exportplan::makeFolders(output, &failed)) {
        qDebug() << "Folder was not created:" << failed;
        QMessageBox::critical(m_parent, tr("Error"),
            tr("Failed to create the folder:\n%1").arg(QDir::toNativeSeparators(failed)), QMessageBox::Ok);
        return;
    }
    const QString scriptDir = exportplan::scriptFolder(output);
    m_exportFolder = QDir(output).absolutePath();
    m_scriptsWritten = 0;
    m_scriptFailed = false;
    m_pendingScripts.clear();
    for (int i = 0; i < routes.size(); ++i)
        m_pendingScripts.append({ QDir(scriptDir).absoluteFilePath(m_saveDialog->page(i)->fileName()), scripts.at(i) });

    qDebug() << "Sound files:" << sounds;
    m_converter->setOutputDir(exportplan::soundFolder(output));
    // Without sounds the converter is not started, so convertFinished() cannot be relied on to
    // write the scripts. A script that failed has already had its own message, so the closing one
    // is left out.
    if (sounds.isEmpty()) {
        writePendingScripts();
        if (!m_scriptFailed)
            showExportDone(0);
        return;
    }

    window()->setEnabled(false);
    // Leftovers would spoil this export's report: old finished files would count as progress, and
    // an old ffmpeg problem would replace the list of failed files.
    m_failedSoundFiles.clear();
    m_exportSounds = sounds;
    m_finishedSounds.clear();
    m_firstUnfinished = 0;
    m_notConverted.clear();
    m_ffmpegProblem.clear();
    m_progress = new QProgressDialog(window());
    m_progress->setWindowTitle(tr("Save selected routes"));
    windowtitle::keepWhole(m_progress);
    m_progress->setRange(0, sounds.size());
    // Shows the dialog at once; by default Qt waits to see whether the work takes long enough.
    m_progress->setMinimumDuration(0);
    // By default the dialog resets and hides itself when the value reaches the maximum. Here it
    // stays until closeProgress() or stopConversion() removes it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &cExportRunner::cancelConversion);
    // A window inside the disabled main window is disabled with it; the
    // progress dialog alone stays usable, so the conversion can be cancelled.
    m_progress->setEnabled(true);
    updateProgress();
    m_progress->show();
    m_converter->convertFiles(sounds);
}

// The scripts go out after their sounds: unless the user chose to export
// anyway, a script never names a sound that failed to convert.
void cExportRunner::writePendingScripts()
{
    // A script that cannot be written does not stop those after it; each failure gets its own
    // message.
    for (const auto &script : qAsConst(m_pendingScripts)) {
        QString error;
        if (exportplan::writeScript(script.first, script.second, &error)) {
            ++m_scriptsWritten;
        } else {
            qDebug() << "File was not opened:" << script.first << error;
            QMessageBox::critical(
                m_parent, tr("Error"), tr("Failed to save route, file wasn't opened."), QMessageBox::Ok);
        }
    }
    // Compared before the list is cleared: 2 written out of 3 pending counts as a failure. This
    // needs m_scriptsWritten to start from 0, which run() sees to.
    m_scriptFailed = m_scriptsWritten != m_pendingScripts.size();
    m_pendingScripts.clear();
}

// A single text that cannot be encoded stops the export of all the routes, and the message lists
// every problem reported. On false, run() drops `scripts`.
bool cExportRunner::encodeScripts(const QList<const cRoute *> &routes, QList<QByteArray> &scripts)
{
    QStringList problems;
    if (exportplan::scriptsBytes(routes, exportplan::deviceEncoding(), scripts, problems))
        return true;
    qDebug() << "Texts the device's encoding cannot hold:" << problems;
    QMessageBox::critical(m_parent, tr("Error"),
        tr("Nothing was saved: the device would not show these texts as they are.\n%1")
            .arg(problems.join(QLatin1Char('\n'))),
        QMessageBox::Ok);
    return false;
}

bool cExportRunner::scriptFilesDistinct(const QList<int> &routes, const QString &scriptDir)
{
    QStringList paths;
    for (int i = 0; i < routes.size(); ++i)
        paths << QDir(scriptDir).absoluteFilePath(m_saveDialog->page(i)->fileName());
    // Each group holds positions in `paths`, which are also positions in `routes`, not project
    // indexes. With routes {4, 7}, the group {0, 1} names the project's routes 4 and 7.
    const QList<QList<int>> shared = exportplan::sharedScriptFiles(paths);
    if (shared.isEmpty())
        return true;
    QStringList lines;
    for (const QList<int> &group : shared) {
        QStringList names;
        for (int i : group)
            names << m_pm->project().routes.at(routes.at(i)).name;
        lines << QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(paths.at(group.first())), names.join(QStringLiteral(", ")));
    }
    qDebug() << "Routes share a script file:" << lines;
    QMessageBox::critical(m_parent, tr("Error"),
        tr("These routes would be saved to one file, so only the last of them would be kept. Give them different file "
           "names:\n%1")
            .arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Ok);
    return false;
}

// Without findings this returns true and leaves `forced` untouched, so the caller must set it to
// false first.
bool cExportRunner::confirmFindings(const QList<int> &routes, bool *forced)
{
    const QList<cFinding> findings = cValidator::check(m_pm->project(), routes);
    if (findings.isEmpty())
        return true;
    qDebug() << "Findings before the export:" << findings.size();
    cFindingsDialog dialog(m_parent);
    dialog.setFindings(findings, cFindingsDialog::Purpose::Export);
    connect(&dialog, &cFindingsDialog::findingActivated, this, &cExportRunner::findingActivated);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Accepting errors is "Export anyway".
    *forced = accepted && cValidator::hasErrors(findings);
    return accepted;
}

void cExportRunner::checkProject()
{
    // Made on first use and kept, so the connections are made only once; the findings themselves
    // are fresh at each call.
    if (!m_checkDialog) {
        m_checkDialog = new cFindingsDialog(m_parent);
        connect(m_checkDialog, &cFindingsDialog::findingActivated, this, &cExportRunner::findingActivated);
        // The list speaks of a project that is gone once another replaces it.
        connect(m_pm, &cProjectManager::projectCreated, m_checkDialog, &QWidget::hide);
    }
    m_checkDialog->setFindings(cValidator::check(m_pm->project()), cFindingsDialog::Purpose::Check);
    m_checkDialog->show();
    m_checkDialog->raise();
    m_checkDialog->activateWindow();
}

// The arguments are not needed: updateProgress() works from the runner's own lists.
void cExportRunner::fileStarted(const QString &, int, int)
{
    updateProgress();
}

// Several files convert at once: the count is of the finished ones, and the
// name is that of the first file in the list not finished yet.
void cExportRunner::updateProgress()
{
    if (!m_progress)
        return;
    // The index only moves forward, as a finished file stays finished. With files A, B, C and B
    // done first, it stays on A, and the label says "2 of 3" with A's name; once A is done too, it
    // passes B and stops at C.
    while (m_firstUnfinished < m_exportSounds.size() && m_finishedSounds.contains(m_exportSounds.at(m_firstUnfinished)))
        ++m_firstUnfinished;
    const int total = m_exportSounds.size();
    const int done = m_finishedSounds.size();
    m_progress->setMaximum(total);
    m_progress->setValue(done);
    // When all files are done, the index equals `total` and done + 1 exceeds it; both limits then
    // keep the label on the last file, "3 of 3".
    const QString current = m_exportSounds.value(qMin(m_firstUnfinished, total - 1));
    m_progress->setLabelText(
        tr("Converting sound file %1 of %2:\n%3")
            .arg(QString::number(qMin(done + 1, total)), QString::number(total), QDir::toNativeSeparators(current)));
}

bool cExportRunner::isConverting() const
{
    return m_converter->isRunning();
}

// Ends a conversion without a report and without writing the scripts. With the converter's signals
// blocked, convertFinished() is not called for what it emits meanwhile, so the progress dialog and
// the disabled window are dealt with here. The inner block ends the blocking, or the next export
// would hear nothing.
void cExportRunner::stopConversion()
{
    {
        const QSignalBlocker quiet(m_converter);
        m_converter->cancel();
        m_converter->wait();
    }
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    window()->setEnabled(true);
}

// Asks for the cancel without waiting, unlike stopConversion(): the cleanup and the report are
// left to convertFinished().
void cExportRunner::cancelConversion()
{
    m_converter->cancel();
}

// A failed file counts as finished too, otherwise the progress would never reach the total. It is
// inserted before updateProgress(), which reads the set.
void cExportRunner::fileProcessed(const QString &fn, bool result)
{
    m_finishedSounds.insert(fn);
    updateProgress();
    if (result)
        return;
    m_failedSoundFiles << fn;
    qDebug() << "Error converting sound file:" << fn;
}

// Only stores the list; it has to arrive before convertFinished(), whose report reads it.
void cExportRunner::convertCancelled(const QStringList &notConverted)
{
    m_notConverted = notConverted;
}

// The message is put together here but shown by reportConversionFailure(), along with what became
// of the scripts.
void cExportRunner::ffmpegUnavailable(const QString &program, const QString &reason)
{
    m_ffmpegProblem = exportplan::ffmpegProblem(
        program, reason, cConverter::ffmpegSearchFolders(QCoreApplication::applicationDirPath()));
}

void cExportRunner::closeProgress()
{
    if (!m_progress)
        return;
    // Hidden, not closed: closing a progress dialog reports a cancel. It
    // must be gone before a report of the run shows, which runs an event
    // loop of its own in which the deletion would not happen.
    disconnect(m_progress, nullptr, this, nullptr);
    m_progress->hide();
    m_progress->deleteLater();
    m_progress = nullptr;
}

// Three outcomes: on success the scripts are written and the closing message shows; on failure in
// a forced export they are written and the failure is reported; on any other failure they are
// dropped and the failure is reported.
void cExportRunner::convertFinished(bool ok)
{
    closeProgress();
    // Enabled before any message shows, as a message box inside a disabled window would be
    // disabled with it.
    window()->setEnabled(true);
    if (ok || m_exportForced)
        writePendingScripts();
    else
        m_pendingScripts.clear();
    if (ok) {
        if (!m_scriptFailed)
            showExportDone(m_exportSounds.size());
        return;
    }
    qDebug() << "Error converting sound files";
    reportConversionFailure(m_exportForced);
}

void cExportRunner::reportConversionFailure(bool scriptsWritten)
{
    // A user who sees sounds fail would otherwise look for the scripts,
    // which are written only after every sound of theirs.
    const QString scripts = scriptsWritten
        ? tr("The route scripts were written all the same, as asked; the device will lack the sound files that "
             "failed.")
        : tr("The route scripts were not written: the export writes them only once all their sound files are "
             "converted.");
    // Without ffmpeg every file fails for the one reason, said once.
    if (!m_ffmpegProblem.isEmpty()) {
        qDebug() << m_ffmpegProblem;
        QMessageBox::critical(
            m_parent, tr("Error"), m_ffmpegProblem + QStringLiteral("\n\n") + scripts, QMessageBox::Ok);
        return;
    }
    QStringList failed;
    // A file in both lists is shown once, as not converted: with b and c not converted and a and b
    // failed, only a goes under the failed ones.
    for (const QString &file : qAsConst(m_failedSoundFiles)) {
        if (!m_notConverted.contains(file))
            failed << file;
    }
    cErrorDialog dialog(m_parent);
    if (m_notConverted.isEmpty())
        dialog.setFiles(failed);
    else
        dialog.setCancelled(m_notConverted, failed);
    dialog.setNote(scripts);
    dialog.exec();
}

// Says what an export wrote, in a message that leaves the window usable.
void cExportRunner::showExportDone(int sounds)
{
    // At most one such message stays open, so the numbers on screen are those of the latest
    // export.
    if (m_doneMessage)
        m_doneMessage->close();
    // All three values go into one arg() call, which is why the counts are made strings: with
    // chained calls, a "%2" in the folder's name would be replaced as well.
    auto *box = new QMessageBox(QMessageBox::Information, tr("Save selected routes"),
        tr("The routes were saved to %1.\nRoute scripts: %2\nSound files: %3")
            .arg(QDir::toNativeSeparators(m_exportFolder), QString::number(m_scriptsWritten), QString::number(sounds)),
        QMessageBox::Ok, m_parent);
    box->setObjectName(QStringLiteral("exportDoneMessage"));
    // show() returns at once and nothing here waits for the box, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    m_doneMessage = box;
}
