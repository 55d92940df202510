#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QLineEdit;

namespace Ui {
class cNetworkSettingsDialog;
}

// Lets the user choose how the program reaches the network: directly,
// through the system's proxy, or through a proxy typed in (the type is 0, 1
// or 2 in that order); and which servers the map's tiles come from, each
// with a button that puts the built-in address back. OK is refused while an
// address is one the map cannot use, and the dialog says why.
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

    // One address per layer of cTileServers, in its order.
    void setTileServers(const QStringList &addresses);
    QStringList tileServers() const;

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void proxyTypeSelected();

private:
    void addTileServerRows();
    void retranslateTileServers();
    void checkTileServers();

    QButtonGroup *m_group;
    QList<QLineEdit *> m_tileServerEdits;
    std::function<QString()> m_confirm;
    std::unique_ptr<Ui::cNetworkSettingsDialog> ui;
};
