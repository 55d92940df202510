#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QMessageBox;
class QProgressDialog;
class QWidget;
class cConverter;
class cFindingsDialog;
class cProjectManager;
class cSaveDialog;
struct cFinding;
struct cRoute;

// The export of routes for the device, from the checks before it to the
// report after it: the findings to confirm, the dialog of the scripts and the
// output folder, the scripts written, the sounds converted with progress and
// Cancel, and what became of them. Also the check of the whole project, which
// judges it by the same rules. Its dialogs belong to `parent`.
class cExportRunner : public QObject
{
    Q_OBJECT

public:
    cExportRunner(const cProjectManager *pm, QWidget *parent);

    // Exports the routes at these positions in the project, in this order.
    void run(const QList<int> &routes);
    // Shows every finding of the project in a window that stays open.
    void checkProject();

    // Whether sound files are being converted for an export.
    bool isConverting() const;
    // Stops a conversion and waits for its end, reporting nothing: for a
    // program that is closing.
    void stopConversion();

signals:
    // The user asked to see where a finding is.
    void findingActivated(const cFinding &finding);

private slots:
    void convertFinished(bool ok);
    void fileProcessed(const QString &fn, bool result);
    void fileStarted(const QString &fn, int number, int total);
    void convertCancelled(const QStringList &notConverted);
    void ffmpegUnavailable(const QString &program, const QString &reason);
    void cancelConversion();

private:
    // `forced`: the user chose to export despite errors.
    bool confirmFindings(const QList<int> &routes, bool *forced);
    void writePendingScripts();
    // The scripts of `routes` in the device's encoding; false, with the user
    // told which texts it cannot hold, when there are such texts.
    bool encodeScripts(const QList<const cRoute *> &routes, QList<QByteArray> &scripts);
    bool scriptFilesDistinct(const QList<int> &routes, const QString &scriptDir);
    void updateProgress();
    void closeProgress();
    void reportConversionFailure(bool scriptsWritten);
    void showExportDone(int sounds);
    QWidget *window() const;

    const cProjectManager *m_pm = nullptr;
    QWidget *m_parent = nullptr;
    cConverter *m_converter = nullptr;
    cSaveDialog *m_saveDialog = nullptr;
    QProgressDialog *m_progress = nullptr;
    cFindingsDialog *m_checkDialog = nullptr;

    // The export that runs or ran last: where it wrote, how many scripts,
    // and what became of its sounds.
    QString m_exportFolder;
    int m_scriptsWritten = 0;
    bool m_scriptFailed = false;
    // Written once the sounds are converted: paths and contents.
    QList<QPair<QString, QByteArray>> m_pendingScripts;
    bool m_exportForced = false;
    QStringList m_exportSounds;
    QSet<QString> m_finishedSounds;
    int m_firstUnfinished = 0;
    QStringList m_notConverted;
    QStringList m_failedSoundFiles;
    QString m_ffmpegProblem;
    QPointer<QMessageBox> m_doneMessage;
};
