/*
 * Shows findings as rows of icon, route, stop and message, with a summary and buttons that suit
 * the purpose it was given. setFindings() stores the findings, then rebuilds the rows and the
 * texts and buttons around them; a change of language runs the same two steps again. Rows carry an
 * index into the stored list, through which the message label and the activation signal reach the
 * full finding.
 */
#include "cfindingsdialog.h"
#include "ui_cfindingsdialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

cFindingsDialog::cFindingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::cFindingsDialog>())
{
    ui->setupUi(this);
    // The list shows each finding on one line; the current one's message
    // is shown whole below it.
    connect(ui->findingList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Without a current item the index is -1, which empties the label.
        const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
        ui->messageLabel->setText(index >= 0 && index < m_findings.size() ? m_findings.at(index).message : QString());
    });
    connect(ui->findingList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < m_findings.size())
            emit findingActivated(m_findings.at(index));
    });
}

// Defined here because destroying the unique_ptr needs the complete Ui class, which the header
// only declares.
cFindingsDialog::~cFindingsDialog() = default;

void cFindingsDialog::setFindings(const QList<cFinding> &findings, Purpose purpose)
{
    // Both are stored first: fillList() and setPurpose() read the members, not the arguments.
    m_findings = findings;
    m_purpose = purpose;
    fillList();
    setPurpose();
}

// Empty for a finding without a branch, and the branch alone when there is no stop index. A
// nameless stop at index 2 of the reverse branch reads "Reverse: stop 3".
QString cFindingsDialog::stopText(const cFinding &finding) const
{
    if (finding.branch == cFinding::Branch::None)
        return QString();
    const QString branch = finding.branch == cFinding::Branch::Reverse ? tr("Reverse") : tr("Direct");
    if (finding.stopIndex < 0)
        return branch;
    // Stops are numbered from 1 where people see them.
    const QString stop = finding.stopName.isEmpty() ? tr("stop %1").arg(finding.stopIndex + 1) : finding.stopName;
    return tr("%1: %2").arg(branch, stop);
}

void cFindingsDialog::fillList()
{
    ui->findingList->clear();
    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (int i = 0; i < m_findings.size(); ++i) {
        const cFinding &finding = m_findings.at(i);
        auto *item = new QTreeWidgetItem(ui->findingList);
        item->setIcon(0, finding.isError() ? errorIcon : warningIcon);
        item->setText(0, finding.isError() ? tr("Error") : tr("Warning"));
        // Elided where longer than their columns, whole in their tool tips.
        item->setText(1, finding.routeName);
        item->setToolTip(1, finding.routeName);
        item->setText(2, stopText(finding));
        item->setToolTip(2, stopText(finding));
        item->setText(3, finding.message);
        item->setToolTip(3, finding.message);
        // The row's position in m_findings, read back by the handlers in the constructor.
        item->setData(0, Qt::UserRole, i);
    }
    fitColumns();
    // Making the first row current also fills the message label, through currentItemChanged.
    if (!m_findings.isEmpty())
        ui->findingList->setCurrentItem(ui->findingList->topLevelItem(0));
}

void cFindingsDialog::fitColumns()
{
    QTreeWidget *list = ui->findingList;
    QHeaderView *header = list->header();
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    list->resizeColumnToContents(0);
    // A long route or stop name is elided rather than pushing the message
    // out of sight: each gets at most a quarter of the width.
    const int share = list->viewport()->width() / 4;
    for (int column : { 1, 2 }) {
        // Measured by content first, then capped: in a viewport 800 wide the share is 200, so a
        // column of 350 shrinks to 200 and one of 120 stays as it is. Where the header's own size
        // hint is larger than the share, the hint is the cap.
        list->resizeColumnToContents(column);
        const int least = header->sectionSizeHint(column);
        header->resizeSection(column, std::min(header->sectionSize(column), std::max(share, least)));
    }
}

void cFindingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only now is the list as wide as it shows.
    fitColumns();
}

void cFindingsDialog::setPurpose()
{
    int errors = 0;
    for (const cFinding &finding : m_findings)
        errors += finding.isError() ? 1 : 0;
    const QString counts = tr("Errors: %1, warnings: %2.").arg(errors).arg(m_findings.size() - errors);

    // This runs again for new findings and for a new language, so the old buttons must go first or
    // they would pile up.
    ui->buttonBox->clear();
    if (m_purpose == Purpose::Check) {
        setWindowTitle(tr("Check project"));
        ui->summaryLabel->setText(m_findings.isEmpty() ? tr("The project has no errors and no warnings.") : counts);
        ui->buttonBox->addButton(QDialogButtonBox::Close);
    } else if (errors > 0) {
        setWindowTitle(tr("Save selected routes"));
        ui->summaryLabel->setText(
            tr("The routes have errors, with which the device would not work as it should. Correct them first, or "
               "export the routes anyway.")
            + QLatin1Char(' ') + counts);
        // With errors in the routes Enter falls on Cancel, so that exporting them takes a
        // deliberate choice.
        ui->buttonBox->addButton(tr("Export anyway"), QDialogButtonBox::AcceptRole)->setAutoDefault(false);
        ui->buttonBox->addButton(QDialogButtonBox::Cancel)->setDefault(true);
    } else {
        setWindowTitle(tr("Save selected routes"));
        ui->summaryLabel->setText(
            tr("Please look at these warnings before the routes are exported.") + QLatin1Char(' ') + counts);
        ui->buttonBox->addButton(tr("Export"), QDialogButtonBox::AcceptRole)->setDefault(true);
        ui->buttonBox->addButton(QDialogButtonBox::Cancel);
    }
    ui->hintLabel->setVisible(!m_findings.isEmpty());
}

void cFindingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This renews the texts of the form; those composed in code are made anew after it, or
        // they would stay in the old language.
        ui->retranslateUi(this);
        fillList();
        setPurpose();
    }
    QDialog::changeEvent(event);
}
