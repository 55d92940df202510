/*
 * Fills a dialog with proxy settings and hands the edited values back. A caller loads it through
 * setProxySettings() and reads it through proxySettings(); the radio buttons hold the chosen type
 * in between, with no copy in a member. Each change of a button runs proxyTypeSelected(), which
 * decides which fields can be edited and shows the system's proxy. OK passes through accept(),
 * where the optional confirmation runs before the dialog closes.
 */
#include "cnetworksettingsdialog.h"
#include "ui_cnetworksettingsdialog.h"

#include "cproxypassword.h"

#include <QButtonGroup>
#include <QDebug>
#include <QMessageBox>
#include <QNetworkProxyFactory>

cNetworkSettingsDialog::cNetworkSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_group(new QButtonGroup(this))
    , ui(std::make_unique<Ui::cNetworkSettingsDialog>())
{
    ui->setupUi(this);
    m_group->setExclusive(true);
    for (QRadioButton *button : { ui->noProxyRadioButton, ui->systemProxyRadioButton, ui->customProxyRadioButton }) {
        m_group->addButton(button);
        // A switch emits toggled twice, for the button released and the one pressed, so the slot
        // reads the buttons' state instead of relying on the signal's argument.
        connect(button, &QRadioButton::toggled, this, &cNetworkSettingsDialog::proxyTypeSelected);
    }
    // accept() is virtual, so this connection reaches the override below and its confirmation.
    connect(ui->okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    ui->passStoreLabel->hide();
    cProxyPassword::checkStore(this, [this](bool available) { ui->passStoreLabel->setVisible(!available); });
}

// Defaulted here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares it.
cNetworkSettingsDialog::~cNetworkSettingsDialog() = default;

void cNetworkSettingsDialog::setProxySettings(
    int type, const QString &host, int port, const QString &user, const QString &password)
{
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
    // Called directly because setChecked() emits nothing when a button already has that state. It
    // must precede the field updates: for type 1 it may write the system's host and port, which
    // the caller's values then replace.
    proxyTypeSelected();
    ui->hostEdit->setText(host);
    ui->portEdit->setValue(port);
    ui->userEdit->setText(user);
    ui->passEdit->setText(password);
}

void cNetworkSettingsDialog::setPasswordUnread()
{
    // A placeholder is not part of text(), so proxySettings() still returns an empty password
    // until one is typed.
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
    // Calling an empty std::function would throw, so having no confirmation counts as having no
    // problem.
    const QString problem = m_confirm ? m_confirm() : QString();
    if (!problem.isEmpty()) {
        qWarning() << problem;
        QMessageBox::warning(this, tr("Error"), problem);
    }
    QDialog::accept();
}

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
        // Enabling the frame does not undo the explicit disabling done for the system proxy, so
        // both fields are enabled again here.
        ui->hostEdit->setEnabled(true);
        ui->portEdit->setEnabled(true);
    }
}

void cNetworkSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
