#include "cerrordialog.h"

#include <QEvent>

cErrorDialog::cErrorDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

void cErrorDialog::setFiles(const QStringList &files)
{
    fileList->setPlainText(files.join(QStringLiteral(",\n")));
}

void cErrorDialog::setCancelled(const QStringList &notConverted, const QStringList &failed)
{
    setWindowTitle(tr("Conversion cancelled"));
    label->setText(tr("The conversion was cancelled. These sound files were not converted:"));
    QString text = notConverted.join(QStringLiteral(",\n"));
    if (!failed.isEmpty())
        text += QStringLiteral("\n\n") + tr("Failed to convert sound files:") + QLatin1Char('\n')
            + failed.join(QStringLiteral(",\n"));
    fileList->setPlainText(text);
}

void cErrorDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}
