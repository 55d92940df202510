#pragma once

#include "ui_cerrordialog.h"

#include <QDialog>

// Lists the sound files that an export failed to convert, or did not
// convert because it was cancelled.
class cErrorDialog : public QDialog, public Ui::cErrorDialog
{
    Q_OBJECT

public:
    explicit cErrorDialog(QWidget *parent = nullptr);
    void setFiles(const QStringList &files);
    // For a conversion that was cancelled: the files it left unconverted,
    // then those that failed before.
    void setCancelled(const QStringList &notConverted, const QStringList &failed);

protected:
    void changeEvent(QEvent *event) override;
};
