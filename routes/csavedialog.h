#pragma once

#include <QDialog>
#include <QUuid>
#include <memory>

class cScriptPage;

namespace Ui {
class cSaveDialog;
}

// The export dialog: one tab per route with its script and file name, and the
// output folder.
class cSaveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit cSaveDialog(QWidget *parent = nullptr);
    ~cSaveDialog() override;

    QString outputDirectory() const;
    void clearPages();
    void addPage(const QUuid &id, const QString &title, const QString &text, const QString &baseName);
    // The file name on the first tab of the route with this identifier.
    QString fileName(const QUuid &id) const;
    // Routes may share an identifier, so the export reads each tab by its place.
    int pageCount() const;
    cScriptPage *page(int index) const;

public slots:
    // Refuses an empty output folder, which would mean the program's current
    // folder: the dialog says so and stays open.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void outputBtnClicked();

private:
    std::unique_ptr<Ui::cSaveDialog> ui;
};
