#include "cnetworksettingsdialog.h"

#include "cproxypassword.h"

#include <QButtonGroup>
#include <QDebug>
#include <QMessageBox>
#include <QNetworkProxyFactory>

cNetworkSettingsDialog::cNetworkSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_group(new QButtonGroup(this))
{
    setupUi(this);
    m_group->setExclusive(true);
    for (QRadioButton *button : { noProxyRadioButton, systemProxyRadioButton, customProxyRadioButton }) {
        m_group->addButton(button);
        connect(button, &QRadioButton::toggled, this, &cNetworkSettingsDialog::proxyTypeSelected);
    }
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    passStoreLabel->hide();
    cProxyPassword::checkStore(this, [this](bool available) { passStoreLabel->setVisible(!available); });
}

cNetworkSettingsDialog::~cNetworkSettingsDialog() = default;

void cNetworkSettingsDialog::setProxySettings(
    int type, const QString &host, int port, const QString &user, const QString &password)
{
    noProxyRadioButton->setChecked(type == 0);
    systemProxyRadioButton->setChecked(type == 1);
    customProxyRadioButton->setChecked(type == 2);
    // An exclusive group keeps one button checked; a type outside the three
    // must leave none.
    if (type < 0 || type > 2) {
        m_group->setExclusive(false);
        for (QAbstractButton *button : m_group->buttons())
            button->setChecked(false);
        m_group->setExclusive(true);
    }
    proxyTypeSelected();
    hostEdit->setText(host);
    portEdit->setValue(port);
    userEdit->setText(user);
    passEdit->setText(password);
}

void cNetworkSettingsDialog::proxySettings(int *type, QString *host, int *port, QString *user, QString *password) const
{
    if (type) {
        if (noProxyRadioButton->isChecked())
            *type = 0;
        else if (systemProxyRadioButton->isChecked())
            *type = 1;
        else if (customProxyRadioButton->isChecked())
            *type = 2;
    }
    if (host)
        *host = hostEdit->text();
    if (port)
        *port = portEdit->value();
    if (user)
        *user = userEdit->text();
    if (password)
        *password = passEdit->text();
}

void cNetworkSettingsDialog::accept()
{
    const QString problem = m_confirm ? m_confirm() : QString();
    if (!problem.isEmpty()) {
        qWarning() << problem;
        QMessageBox::warning(this, tr("Error"), problem);
    }
    QDialog::accept();
}

void cNetworkSettingsDialog::proxyTypeSelected()
{
    if (noProxyRadioButton->isChecked()) {
        proxySettingsFrame->setEnabled(false);
    } else if (systemProxyRadioButton->isChecked()) {
        proxySettingsFrame->setEnabled(true);
        hostEdit->setEnabled(false);
        portEdit->setEnabled(false);
        // Qt answers "no proxy" with a list holding one NoProxy entry.
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
        if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy) {
            hostEdit->setText(proxies.first().hostName());
            portEdit->setValue(proxies.first().port());
        } else {
            qDebug() << "No system proxy";
        }
    } else if (customProxyRadioButton->isChecked()) {
        proxySettingsFrame->setEnabled(true);
        hostEdit->setEnabled(true);
        portEdit->setEnabled(true);
    }
}

void cNetworkSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}
