/*
 * Fills and reads back the proxy choice and one address row per tile layer, and allows OK only
 * while each address passes cTileServers::problem(). The constructor builds the rows in code once
 * the designer form exists, and their position in m_tileServerEdits is the layer number that the
 * other methods index by. Each edit's textChanged leads to checkTileServers(), whose verdict is
 * held in the enabled state of the OK button, and accept() reads it there. Nothing is saved here:
 * callers take the values through proxySettings() and tileServers(), or act from the confirmation
 * callback while the dialog is still open.
 */
#include "cnetworksettingsdialog.h"
#include "ui_cnetworksettingsdialog.h"

#include "cproxypassword.h"
#include "tileservers.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxyFactory>

cNetworkSettingsDialog::cNetworkSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_group(new QButtonGroup(this))
    , ui(std::make_unique<Ui::cNetworkSettingsDialog>())
{
    ui->setupUi(this);
    m_group->setExclusive(true);
    // A change of choice emits toggled twice, from the button switched off and from the one
    // switched on, so the slot looks at the buttons themselves and not at the signal's argument.
    for (QRadioButton *button : { ui->noProxyRadioButton, ui->systemProxyRadioButton, ui->customProxyRadioButton }) {
        m_group->addButton(button);
        connect(button, &QRadioButton::toggled, this, &cNetworkSettingsDialog::proxyTypeSelected);
    }
    connect(ui->okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    addTileServerRows();

    // The answer comes later, so the label starts hidden and appears only if no store can be
    // reached. Passing the dialog as context keeps the callback from running on a dialog that is
    // gone.
    ui->passStoreLabel->hide();
    cProxyPassword::checkStore(this, [this](bool available) { ui->passStoreLabel->setVisible(!available); });
}

cNetworkSettingsDialog::~cNetworkSettingsDialog() = default;

void cNetworkSettingsDialog::setProxySettings(
    int type, const QString &host, int port, const QString &user, const QString &password)
{
    // In an exclusive group, unchecking the checked button is ignored; it is checking another that
    // releases it. With type 2 after type 0, the first call does nothing and the third moves the
    // choice.
    ui->noProxyRadioButton->setChecked(type == 0);
    ui->systemProxyRadioButton->setChecked(type == 1);
    ui->customProxyRadioButton->setChecked(type == 2);
    // An exclusive group keeps one button checked; a type outside the three
    // must leave none.
    if (type < 0 || type > 2) {
        m_group->setExclusive(false);
        for (QAbstractButton *button : m_group->buttons())
            button->setChecked(false);
        m_group->setExclusive(true);
    }
    // Called directly because no toggled signal comes when the choice was already set. It must
    // precede the fields below: for type 1 it writes the system's current proxy into host and
    // port, and the values given here have to win.
    proxyTypeSelected();
    ui->hostEdit->setText(host);
    ui->portEdit->setValue(port);
    ui->userEdit->setText(user);
    ui->passEdit->setText(password);
}

// Creates label, edit and button for each layer. The object names, made from the layer's key, are
// how retranslateTileServers() finds the labels and buttons again, so both places must use the
// same suffixes.
void cNetworkSettingsDialog::addTileServerRows()
{
    QPalette problemPalette = ui->tileServerProblem->palette();
    problemPalette.setColor(QPalette::WindowText, QColor(170, 0, 0));
    ui->tileServerProblem->setPalette(problemPalette);
    for (int i = 0; i < cTileServers::LayerCount; ++i) {
        const auto layer = cTileServers::Layer(i);
        const QString key = cTileServers::key(layer);
        auto *label = new QLabel(ui->tileServersBox);
        label->setObjectName(key + QStringLiteral("Label"));
        auto *edit = new QLineEdit(ui->tileServersBox);
        edit->setObjectName(key + QStringLiteral("Edit"));
        // Room for the built-in addresses, which are the longest usual ones.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(cTileServers::builtIn(layer)) + 16);
        label->setBuddy(edit);
        auto *builtIn = new QPushButton(ui->tileServersBox);
        builtIn->setObjectName(key + QStringLiteral("Default"));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press this one and replace the address being typed.
        builtIn->setAutoDefault(false);
        ui->tileServersLayout->addWidget(label, i, 0);
        ui->tileServersLayout->addWidget(edit, i, 1);
        ui->tileServersLayout->addWidget(builtIn, i, 2);
        connect(edit, &QLineEdit::textChanged, this, &cNetworkSettingsDialog::checkTileServers);
        connect(builtIn, &QPushButton::clicked, edit, [edit, layer] { edit->setText(cTileServers::builtIn(layer)); });
        m_tileServerEdits << edit;
    }
    ui->tileServersLayout->setColumnStretch(1, 1);
    // The edits are still empty here, so the check inside refuses OK for the moment. Filling in
    // the built-in addresses next runs the check again after each edit, and the last run sees all
    // rows filled.
    retranslateTileServers();
    setTileServers({});
}

void cNetworkSettingsDialog::retranslateTileServers()
{
    for (int i = 0; i < m_tileServerEdits.size(); ++i) {
        const auto layer = cTileServers::Layer(i);
        const QString key = cTileServers::key(layer);
        findChild<QLabel *>(key + QStringLiteral("Label"))->setText(cTileServers::label(layer));
        auto *builtIn = findChild<QPushButton *>(key + QStringLiteral("Default"));
        builtIn->setText(tr("Default"));
        builtIn->setToolTip(tr("Puts back the program's own address: %1").arg(cTileServers::builtIn(layer)));
    }
    // The problem line contains a translated layer name and reason, so it is built anew too.
    checkTileServers();
}

// A list shorter than the rows is completed with built-in addresses, and surplus entries are
// ignored: two addresses for four layers set the first two rows and reset the others. An empty
// entry is not replaced; it goes in as it is, and the check then refuses it.
void cNetworkSettingsDialog::setTileServers(const QStringList &addresses)
{
    for (int i = 0; i < m_tileServerEdits.size(); ++i)
        m_tileServerEdits.at(i)->setText(
            i < addresses.size() ? addresses.at(i) : cTileServers::builtIn(cTileServers::Layer(i)));
}

QStringList cNetworkSettingsDialog::tileServers() const
{
    QStringList addresses;
    for (const QLineEdit *edit : m_tileServerEdits)
        addresses << edit->text().trimmed();
    return addresses;
}

// Marks each unusable address, but words only the first problem in layer order; the next one shows
// once that is mended.
void cNetworkSettingsDialog::checkTileServers()
{
    QString first;
    for (int i = 0; i < m_tileServerEdits.size(); ++i) {
        QLineEdit *edit = m_tileServerEdits.at(i);
        const QString problem = cTileServers::problem(edit->text());
        // A wrong address is marked where it is, the reason said below.
        QPalette palette = edit->palette();
        // The normal colour comes from a default palette, since the edit's own may still hold the
        // red of an earlier check.
        palette.setColor(QPalette::Text, problem.isEmpty() ? QPalette().color(QPalette::Text) : QColor(170, 0, 0));
        edit->setPalette(palette);
        if (first.isEmpty() && !problem.isEmpty())
            first = QStringLiteral("%1: %2").arg(cTileServers::label(cTileServers::Layer(i)), problem);
    }
    ui->tileServerProblem->setText(first);
    ui->tileServerProblem->setVisible(!first.isEmpty());
    ui->okBtn->setEnabled(first.isEmpty());
}

void cNetworkSettingsDialog::setPasswordUnread()
{
    ui->passEdit->setPlaceholderText(tr("Stored password not read; kept unless a new one is typed"));
}

void cNetworkSettingsDialog::proxySettings(int *type, QString *host, int *port, QString *user, QString *password) const
{
    if (type) {
        if (ui->noProxyRadioButton->isChecked())
            *type = 0;
        else if (ui->systemProxyRadioButton->isChecked())
            *type = 1;
        else if (ui->customProxyRadioButton->isChecked())
            *type = 2;
    }
    if (host)
        *host = ui->hostEdit->text();
    if (port)
        *port = ui->portEdit->value();
    if (user)
        *user = ui->userEdit->text();
    if (password)
        *password = ui->passEdit->text();
}

void cNetworkSettingsDialog::accept()
{
    // Enter reaches here too, past the disabled button.
    if (!ui->okBtn->isEnabled())
        return;
    // Without a callback there is nothing to report; calling an empty std::function would throw.
    const QString problem = m_confirm ? m_confirm() : QString();
    if (!problem.isEmpty()) {
        qWarning() << problem;
        QMessageBox::warning(this, tr("Error"), problem);
    }
    QDialog::accept();
}

// Without a proxy the fields are only disabled, so their contents remain and proxySettings() still
// returns them. With no button checked, nothing changes.
void cNetworkSettingsDialog::proxyTypeSelected()
{
    if (ui->noProxyRadioButton->isChecked()) {
        ui->proxySettingsFrame->setEnabled(false);
    } else if (ui->systemProxyRadioButton->isChecked()) {
        ui->proxySettingsFrame->setEnabled(true);
        ui->hostEdit->setEnabled(false);
        ui->portEdit->setEnabled(false);
        // Qt answers "no proxy" with a list holding one NoProxy entry.
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
        if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy) {
            ui->hostEdit->setText(proxies.first().hostName());
            ui->portEdit->setValue(proxies.first().port());
        } else {
            qDebug() << "No system proxy";
        }
    } else if (ui->customProxyRadioButton->isChecked()) {
        ui->proxySettingsFrame->setEnabled(true);
        // Enabling the frame does not undo the individual disabling done for the system proxy, so
        // both fields are switched on by name.
        ui->hostEdit->setEnabled(true);
        ui->portEdit->setEnabled(true);
    }
}

void cNetworkSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The tile rows are not part of the designer form, so retranslateUi() does not reach them.
        retranslateTileServers();
    }
    QDialog::changeEvent(event);
}
