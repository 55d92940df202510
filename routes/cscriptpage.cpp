#include "cscriptpage.h"

#include "exportplan.h"

cScriptPage::cScriptPage(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

void cScriptPage::setScript(const QUuid &id, const QString &text, const QString &baseName)
{
    m_routeId = id;
    routeText->setPlainText(text);
    fileNameEdit->setText(exportplan::cleanBaseName(baseName));
}

QString cScriptPage::fileName() const
{
    return fileNameEdit->text() + QStringLiteral(".lua");
}

QUuid cScriptPage::routeId() const
{
    return m_routeId;
}
