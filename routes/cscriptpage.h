#pragma once

#include <QUuid>
#include <QWidget>
#include <memory>

namespace Ui {
class cScriptPage;
}

// One route's tab in the export dialog: the script as the device gets it and
// the name of its file.
class cScriptPage : public QWidget
{
    Q_OBJECT

public:
    explicit cScriptPage(QWidget *parent = nullptr);
    ~cScriptPage() override;

    void setScript(const QUuid &id, const QString &text, const QString &baseName);
    // The file name as typed, followed by ".lua".
    QString fileName() const;
    QUuid routeId() const;

private:
    QUuid m_routeId;
    std::unique_ptr<Ui::cScriptPage> ui;
};
