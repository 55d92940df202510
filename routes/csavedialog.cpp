/*
 * Collects the scripts of an export in tabs and lets the user choose the folder they go to. The
 * caller fills the tabs with clearPages() and addPage(), then reads the folder and the pages back.
 * The folder is remembered between dialogs through QSettings: the constructor loads it and the
 * destructor stores it.
 */
#include "csavedialog.h"
#include "ui_csavedialog.h"

#include "cscriptpage.h"

#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("SaveDialog");
const QString kOutput = QStringLiteral("Output");
} // namespace

cSaveDialog::cSaveDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::cSaveDialog>())
{
    ui->setupUi(this);
    connect(ui->outputBtn, &QToolButton::clicked, this, &cSaveDialog::outputBtnClicked);
    QSettings settings;
    settings.beginGroup(kGroup);
    ui->outputDir->setText(settings.value(kOutput).toString());
}

// Runs however the dialog was closed, so a folder chosen before cancelling is remembered as well.
cSaveDialog::~cSaveDialog()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kOutput, ui->outputDir->text());
    settings.endGroup();
    settings.sync();
}

QString cSaveDialog::outputDirectory() const
{
    return ui->outputDir->text();
}

void cSaveDialog::clearPages()
{
    while (ui->tabWidget->count() > 0) {
        // Removing a tab shifts the rest down, so index 0 is taken until none is left. removeTab()
        // does not delete the page, hence the pointer kept here and the delete below.
        QWidget *w = ui->tabWidget->widget(0);
        ui->tabWidget->removeTab(0);
        if (qobject_cast<cScriptPage *>(w))
            delete w;
    }
}

void cSaveDialog::addPage(const QUuid &id, const QString &title, const QString &text, const QString &baseName)
{
    auto *page = new cScriptPage(ui->tabWidget);
    page->setScript(id, text, baseName);
    ui->tabWidget->addTab(page, title);
}

QString cSaveDialog::fileName(const QUuid &id) const
{
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        auto *p = qobject_cast<cScriptPage *>(ui->tabWidget->widget(i));
        if (p && p->routeId() == id)
            return p->fileName();
    }
    return QString();
}

int cSaveDialog::pageCount() const
{
    return ui->tabWidget->count();
}

// Null when the index is out of range or the tab holds another kind of widget.
cScriptPage *cSaveDialog::page(int index) const
{
    return qobject_cast<cScriptPage *>(ui->tabWidget->widget(index));
}

void cSaveDialog::accept()
{
    if (ui->outputDir->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Choose the output directory first."), QMessageBox::Ok);
        ui->outputDir->setFocus();
        return;
    }
    QDialog::accept();
}

void cSaveDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void cSaveDialog::outputBtnClicked()
{
    const QString dir
        = QFileDialog::getExistingDirectory(this, tr("Open directory"), QString(), QFileDialog::ShowDirsOnly);
    // A cancelled folder dialog returns an empty string, and the old folder then stays.
    if (!dir.isEmpty())
        ui->outputDir->setText(dir);
}
