#include "cerrordialog.h"

#include <QEvent>

namespace {

QString fileLines(const QStringList &files)
{
    return files.join(QStringLiteral(",\n"));
}

} // namespace

cErrorDialog::cErrorDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

void cErrorDialog::setFiles(const QStringList &files)
{
    fileList->setPlainText(fileLines(files));
}

void cErrorDialog::setCancelled(const QStringList &notConverted, const QStringList &failed)
{
    setWindowTitle(tr("Conversion cancelled"));
    label->setText(tr("The conversion was cancelled. These sound files were not converted:"));
    QString text = fileLines(notConverted);
    if (!failed.isEmpty())
        text += QStringLiteral("\n\n") + tr("Failed to convert sound files:") + QLatin1Char('\n') + fileLines(failed);
    fileList->setPlainText(text);
}

void cErrorDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}
