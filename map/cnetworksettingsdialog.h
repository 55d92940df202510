#pragma once

#include "ui_cnetworksettingsdialog.h"

#include <QDialog>

class QButtonGroup;

// Lets the user choose how the program reaches the network: directly,
// through the system's proxy, or through a proxy typed in. The type is 0, 1
// or 2 in that order.
class cNetworkSettingsDialog : public QDialog, private Ui::cNetworkSettingsDialog
{
    Q_OBJECT

public:
    explicit cNetworkSettingsDialog(QWidget *parent = nullptr);
    ~cNetworkSettingsDialog() override;

    void setProxySettings(int type, const QString &host, int port, const QString &user, const QString &password);
    // Fields whose pointer is null are skipped; the type is left as it is
    // while no choice is checked.
    void proxySettings(int *type, QString *host, int *port, QString *user, QString *password) const;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void proxyTypeSelected();

private:
    QButtonGroup *m_group;
};
