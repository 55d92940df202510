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

void cErrorDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}
