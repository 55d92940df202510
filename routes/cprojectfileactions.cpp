#include "cprojectfileactions.h"

#include "cfileload.h"
#include "cfilesave.h"
#include "cloadprogress.h"
#include "cprojectmanager.h"
#include "lastfolder.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QWidget>

// Tells whether the project manager replaced the project while an operation
// ran.
class cOperationWatch
{
public:
    explicit cOperationWatch(cProjectManager *pm)
    {
        m_connection = QObject::connect(pm, &cProjectManager::projectCreated, [this]() { m_replaced = true; });
    }
    ~cOperationWatch() { QObject::disconnect(m_connection); }
    bool replaced() const { return m_replaced; }

private:
    QMetaObject::Connection m_connection;
    bool m_replaced = false;
};

cProjectFileActions::cProjectFileActions(cProjectManager *pm, QWidget *parent)
    : QObject(parent)
    , m_pm(pm)
    , m_parent(parent)
{
}

bool cProjectFileActions::openingKeptProject() const
{
    return m_opening && !m_opening->replaced();
}

void cProjectFileActions::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    emit fileNameChanged(m_fileName);
}

void cProjectFileActions::setErrorState(bool error, const QString &message)
{
    emit errorStateChanged(error);
    if (!error)
        return;
    qDebug() << message;
    QMessageBox::critical(m_parent, tr("Error"), message, QMessageBox::Ok);
}

bool cProjectFileActions::unsavedChangesSettled()
{
    if (!m_parent->window()->isWindowModified())
        return true;
    const auto answer
        = QMessageBox::question(m_parent, tr("Save changes?"), tr("The project has unsaved changes. Save them first?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    return answer == QMessageBox::Save && saveProject();
}

bool cProjectFileActions::exitAllowed(bool modified)
{
    if (!modified)
        return true;
    const auto answer = QMessageBox::question(m_parent->window(), tr("Exit?"),
        tr("Your project has unsaved changes. Exit?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes;
}

void cProjectFileActions::newProject()
{
    if (!unsavedChangesSettled())
        return;
    m_pm->newProject();
    m_fileName.clear();
    emit projectCleared();
    emit fileNameChanged(m_fileName);
}

void cProjectFileActions::openProject()
{
    if (!unsavedChangesSettled())
        return;
    const QString path = lastfolder::openFile(m_parent, tr("Open File"), lastfolder::Kind::Project,
        lastfolder::Filter::Project, tr("Stopcaster project files (*.stcr);;All files (*.*)"));
    if (path.isEmpty())
        return;
    openFile(path);
    lastfolder::write(lastfolder::Kind::Project, path);
}

void cProjectFileActions::openProjectFile(const QString &path)
{
    if (unsavedChangesSettled())
        openFile(path);
}

void cProjectFileActions::openFile(const QString &path)
{
    cFileLoad load(cFileLoad::Kind::Project, path);
    cLoadProgress::run(load, m_parent->window());
    if (load.outcome() == cFileLoad::Outcome::Cancelled)
        return;
    const cOperationWatch watch(m_pm);
    QString reason;
    bool opened = false;
    {
        const QScopedValueRollback<const cOperationWatch *> opening(m_opening, &watch);
        opened = m_pm->finishLoad(load, reason);
    }
    if (opened) {
        setErrorState(false, QString());
        setFileName(path);
        return;
    }
    if (watch.replaced()) {
        // The project now holds what could be read of the rejected file. The
        // previous file name is forgotten, so that a later Save asks for a
        // name instead of writing this over the previous project.
        setFileName(QString());
        emit projectModified();
    }
    // A file that could not be read has no errors to speak of.
    QStringList message { QDir::toNativeSeparators(path) };
    if (load.outcome() != cFileLoad::Outcome::Unreadable)
        message.prepend(tr("Project has some errors, failed to open."));
    if (!reason.isEmpty())
        message << reason;
    setErrorState(true, message.join(QLatin1Char('\n')));
}

bool cProjectFileActions::saveProject()
{
    if (m_fileName.isEmpty())
        return saveAsProject();
    return saveTo(m_fileName, false);
}

bool cProjectFileActions::saveAsProject()
{
    QFileDialog dialog(m_parent, tr("Save project"), lastfolder::read(lastfolder::Kind::Project),
        tr("Stopcaster project files (*.stcr);;All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets the project's; the dialog then asks
    // before it replaces a file of that name.
    dialog.setDefaultSuffix(QStringLiteral("stcr"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().constFirst();
    // Qt's own dialog adds no suffix where the folder's path holds a dot, and
    // then has asked about the name without it.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".stcr");
        if (QFileInfo::exists(path)
            && QMessageBox::question(m_parent, tr("Save project"),
                   tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            return false;
    }
    // The folder is remembered for the next dialog only once a file is in it.
    if (!saveTo(path, true))
        return false;
    lastfolder::write(lastfolder::Kind::Project, path);
    return true;
}

bool cProjectFileActions::saveTo(const QString &path, bool rename)
{
    const std::unique_ptr<cFileSave> save = m_pm->beginSave(path);
    cLoadProgress::run(*save, m_parent->window());
    // A cancelled save is no failure: the old file and the mark stay as they were.
    if (save->outcome() == cFileSave::Outcome::Cancelled)
        return false;
    if (save->outcome() == cFileSave::Outcome::Unencodable) {
        // The file stays as it was unless the user lets it change its encoding.
        const auto answer = QMessageBox::question(m_parent, tr("Save project"),
            tr("%1\nThe project cannot be saved in %2, the encoding it was read in. Save it in UTF-8 instead?")
                .arg(save->error(), textencoding::name(save->encoding())),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
        m_pm->setFileEncoding(textencoding::Encoding::Utf8);
        return saveTo(path, rename);
    }
    QString reason;
    if (!m_pm->finishSave(*save, &reason)) {
        setErrorState(true,
            tr("Failed to save project.") + QStringLiteral("\n%1\n%2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    setErrorState(false, QString());
    if (rename)
        setFileName(path);
    return true;
}
