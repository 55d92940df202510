/*
 * Shows one route's script beside an editable file name, cleaned of refused characters when the
 * script is set.
 */
#include "cscriptpage.h"
#include "ui_cscriptpage.h"

#include "exportplan.h"

cScriptPage::cScriptPage(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::cScriptPage>())
{
    ui->setupUi(this);
}

// Defined here because unique_ptr needs the complete Ui::cScriptPage to delete it, and the header
// only declares that type.
cScriptPage::~cScriptPage() = default;

void cScriptPage::setScript(const QUuid &id, const QString &text, const QString &baseName)
{
    m_routeId = id;
    ui->routeText->setPlainText(text);
    ui->fileNameEdit->setText(exportplan::cleanBaseName(baseName));
}

QString cScriptPage::fileName() const
{
    return ui->fileNameEdit->text() + QStringLiteral(".lua");
}

QUuid cScriptPage::routeId() const
{
    return m_routeId;
}
