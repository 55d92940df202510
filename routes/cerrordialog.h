#pragma once

#include "ui_cerrordialog.h"

#include <QDialog>

// Lists the sound files that an export failed to convert.
class cErrorDialog : public QDialog, public Ui::cErrorDialog
{
    Q_OBJECT

public:
    explicit cErrorDialog(QWidget *parent = nullptr);
    void setFiles(const QStringList &files);

protected:
    void changeEvent(QEvent *event) override;
};
