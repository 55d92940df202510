#pragma once

#include <QObject>
#include <QString>

class QWidget;
class cOperationWatch;
class cProjectManager;

// The project file commands of the route list: New, Open, Save and Save as,
// with the question about unsaved changes before a project is replaced and
// the one before the program ends. Files are read and written on a worker
// thread behind a busy indicator; the dialogs belong to `parent`, and the
// unsaved-changes mark is that of its window.
class cProjectFileActions : public QObject
{
    Q_OBJECT

public:
    cProjectFileActions(cProjectManager *pm, QWidget *parent);

    QString fileName() const { return m_fileName; }
    // True while an opening ends that left the project as it was (a file
    // whose Lua does not run).
    bool openingKeptProject() const;

    void newProject();
    // Asks for a file, then opens it as openProjectFile() does without its question.
    void openProject();
    // Opens a project file once the unsaved changes are settled; returns
    // when the opening has ended.
    void openProjectFile(const QString &path);
    // True once the project is in a file.
    bool saveProject();
    bool saveAsProject();

    // Asks whether unsaved changes are saved or discarded before the project
    // is replaced; false when they are kept, and the caller must not go on.
    bool unsavedChangesSettled();
    // Asks whether the program may end with the unsaved changes lost; true
    // when there are none.
    bool exitAllowed(bool modified);

signals:
    // A fresh project replaced the old one: the list is empty.
    void projectCleared();
    void fileNameChanged(const QString &fileName);
    // The project now differs from every file: a failed opening replaced it
    // with what could be read.
    void projectModified();
    // An operation failed (true), and the user is told so, or one succeeded.
    void errorStateChanged(bool error);

private:
    void openFile(const QString &path);
    bool saveTo(const QString &path, bool rename);
    void setFileName(const QString &fileName);
    void setErrorState(bool error, const QString &message);

    cProjectManager *m_pm = nullptr;
    QWidget *m_parent = nullptr;
    QString m_fileName;
    // The opening of a file in progress, which tells whether it replaced the project.
    const cOperationWatch *m_opening = nullptr;
};
