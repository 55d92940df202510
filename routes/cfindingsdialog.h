#pragma once

#include "cvalidator.h"

#include <QDialog>
#include <memory>

namespace Ui {
class cFindingsDialog;
}

// Lists what the project's checks found: before an export, as the question
// whether to export all the same; on demand, for the whole project.
class cFindingsDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Purpose { Export, Check };

    explicit cFindingsDialog(QWidget *parent = nullptr);
    ~cFindingsDialog() override;
    void setFindings(const QList<cFinding> &findings, Purpose purpose);
    const QList<cFinding> &findings() const { return m_findings; }

signals:
    // The user asked to see where a finding is (double click or Enter).
    void findingActivated(const cFinding &finding);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fillList();
    void fitColumns();
    void setPurpose();
    QString stopText(const cFinding &finding) const;

    QList<cFinding> m_findings;
    Purpose m_purpose = Purpose::Check;
    std::unique_ptr<Ui::cFindingsDialog> ui;
};
