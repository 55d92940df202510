#include "csavedialog.h"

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
{
    setupUi(this);
    connect(outputBtn, &QToolButton::clicked, this, &cSaveDialog::outputBtnClicked);
    QSettings settings;
    settings.beginGroup(kGroup);
    outputDir->setText(settings.value(kOutput).toString());
}

cSaveDialog::~cSaveDialog()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kOutput, outputDir->text());
    settings.endGroup();
    settings.sync();
}

QString cSaveDialog::outputDirectory() const
{
    return outputDir->text();
}

void cSaveDialog::clearPages()
{
    while (tabWidget->count() > 0) {
        QWidget *w = tabWidget->widget(0);
        tabWidget->removeTab(0);
        if (qobject_cast<cScriptPage *>(w))
            delete w;
    }
}

void cSaveDialog::addPage(const QUuid &id, const QString &title, const QString &text, const QString &baseName)
{
    auto *page = new cScriptPage(tabWidget);
    page->setScript(id, text, baseName);
    tabWidget->addTab(page, title);
}

QString cSaveDialog::fileName(const QUuid &id) const
{
    for (int i = 0; i < tabWidget->count(); ++i) {
        auto *p = qobject_cast<cScriptPage *>(tabWidget->widget(i));
        if (p && p->routeId() == id)
            return p->fileName();
    }
    return QString();
}

int cSaveDialog::pageCount() const
{
    return tabWidget->count();
}

cScriptPage *cSaveDialog::page(int index) const
{
    return qobject_cast<cScriptPage *>(tabWidget->widget(index));
}

void cSaveDialog::accept()
{
    if (outputDir->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Choose the output directory first."), QMessageBox::Ok);
        outputDir->setFocus();
        return;
    }
    QDialog::accept();
}

void cSaveDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}

void cSaveDialog::outputBtnClicked()
{
    const QString dir
        = QFileDialog::getExistingDirectory(this, tr("Open directory"), QString(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        outputDir->setText(dir);
}
