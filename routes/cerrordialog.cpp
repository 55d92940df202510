/*
 * Fills a form with the sound files that a conversion left behind. setFiles() and setCancelled()
 * each replace the whole list text, so the last call counts, while setNote() works independently
 * of them.
 */
#include "cerrordialog.h"
#include "ui_cerrordialog.h"

#include <QEvent>

namespace {

QString fileLines(const QStringList &files)
{
    return files.join(QStringLiteral(",\n"));
}

} // namespace

cErrorDialog::cErrorDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::cErrorDialog>())
{
    ui->setupUi(this);
}

// Defined here, where the form's class is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
cErrorDialog::~cErrorDialog() = default;

void cErrorDialog::setFiles(const QStringList &files)
{
    ui->fileList->setPlainText(fileLines(files));
}

void cErrorDialog::setCancelled(const QStringList &notConverted, const QStringList &failed)
{
    setWindowTitle(tr("Conversion cancelled"));
    ui->label->setText(tr("The conversion was cancelled. These sound files were not converted:"));
    QString text = fileLines(notConverted);
    // The second heading appears only with files to put under it.
    if (!failed.isEmpty())
        text += QStringLiteral("\n\n") + tr("Failed to convert sound files:") + QLatin1Char('\n') + fileLines(failed);
    ui->fileList->setPlainText(text);
}

void cErrorDialog::setNote(const QString &note)
{
    ui->noteLabel->setText(note);
    // An empty note hides the label as well.
    ui->noteLabel->setVisible(!note.isEmpty());
}

void cErrorDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
