#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;

namespace Ui {
class cNetworkSettingsDialog;
}

// Lets the user choose how the program reaches the network: directly,
// through the system's proxy, or through a proxy typed in. The type is 0, 1
// or 2 in that order.
class cNetworkSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit cNetworkSettingsDialog(QWidget *parent = nullptr);
    ~cNetworkSettingsDialog() override;

    void setProxySettings(int type, const QString &host, int port, const QString &user, const QString &password);
    // Fields whose pointer is null are skipped; the type is left as it is
    // while no choice is checked.
    void proxySettings(int *type, QString *host, int *port, QString *user, QString *password) const;

    // Runs when OK is pressed, before the dialog closes. A text it returns
    // names something that went wrong on the way; the user is told before
    // the dialog closes, which it does all the same.
    // The stored password could not be read: the empty field keeps it.
    void setPasswordUnread();
    void setConfirmation(std::function<QString()> confirm) { m_confirm = std::move(confirm); }

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void proxyTypeSelected();

private:
    QButtonGroup *m_group;
    std::function<QString()> m_confirm;
    std::unique_ptr<Ui::cNetworkSettingsDialog> ui;
};
