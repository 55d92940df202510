#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class cErrorDialog;
}

// Lists the sound files that an export failed to convert, or did not
// convert because it was cancelled.
class cErrorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit cErrorDialog(QWidget *parent = nullptr);
    ~cErrorDialog() override;
    void setFiles(const QStringList &files);
    // For a conversion that was cancelled: the files it left unconverted,
    // then those that failed before.
    void setCancelled(const QStringList &notConverted, const QStringList &failed);
    // A line under the list, such as what became of the route scripts.
    void setNote(const QString &note);

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::cErrorDialog> ui;
};
