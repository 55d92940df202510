#include "expanderwidget.h"

#include <QIcon>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const int kCollapsedHeight = 20;
}

ExpanderWidget::ExpanderWidget(QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
    , m_stack(new QStackedWidget(this))
    , m_layout(new QVBoxLayout(this))
{
    m_button->setFlat(true);
    m_button->setObjectName(QStringLiteral("__qt__passive_button"));
    // A long title is shortened to the width there is, so that it does not
    // hold the whole column wide.
    m_button->setMinimumWidth(m_button->iconSize().width() + 4 * m_button->fontMetrics().averageCharWidth());
    m_title = QStringLiteral("Expander");
    showTitle();
    m_button->setIcon(QIcon(QStringLiteral(":/arrow-expanded.png")));

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_stack);
    m_layout->addWidget(m_button, 0, Qt::AlignBottom);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    connect(m_button, &QPushButton::clicked, this, &ExpanderWidget::buttonPressed);
}

QSize ExpanderWidget::sizeHint() const
{
    return QSize(200, kCollapsedHeight);
}

int ExpanderWidget::count() const
{
    return m_stack->count();
}

int ExpanderWidget::currentIndex() const
{
    return m_stack->currentIndex();
}

QWidget *ExpanderWidget::widget(int index) const
{
    return m_stack->widget(index);
}

QString ExpanderWidget::expanderTitle() const
{
    return m_title;
}

bool ExpanderWidget::isExpanded() const
{
    return m_expanded;
}

void ExpanderWidget::buttonPressed()
{
    m_expanded = !m_expanded;
    if (m_expanded) {
        m_button->setIcon(QIcon(QStringLiteral(":/arrow-expanded.png")));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        m_stack->show();
    } else {
        m_button->setIcon(QIcon(QStringLiteral(":/arrow.png")));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_stack->hide();
        resize(m_layout->sizeHint().width(), kCollapsedHeight);
    }
    m_layout->update();
    emit expanderChanged(m_expanded);
}

void ExpanderWidget::setExpanderTitle(const QString &title)
{
    m_title = title;
    showTitle();
}

void ExpanderWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showTitle();
}

void ExpanderWidget::showTitle()
{
    // What the button keeps for its text beside the arrow and its margins.
    const int room = width() - m_button->iconSize().width() - 2 * m_button->fontMetrics().averageCharWidth() - 8;
    const QString shown = m_button->fontMetrics().elidedText(m_title, Qt::ElideRight, qMax(room, 0));
    m_button->setText(shown);
    m_button->setToolTip(m_button->text() == m_title ? QString() : m_title);
}

void ExpanderWidget::setExpanded(bool flag)
{
    if (flag != m_expanded)
        buttonPressed();
}

void ExpanderWidget::addPage(QWidget *page)
{
    insertPage(count(), page);
}

void ExpanderWidget::insertPage(int index, QWidget *page)
{
    m_stack->insertWidget(index, page);
}

// An index the stack refuses changes nothing and so announces nothing.
void ExpanderWidget::setCurrentIndex(int index)
{
    if (index == m_stack->currentIndex())
        return;
    m_stack->setCurrentIndex(index);
    if (m_stack->currentIndex() == index)
        emit currentIndexChanged(index);
}

void ExpanderWidget::removePage(int index)
{
    QWidget *page = m_stack->widget(index);
    if (!page)
        return;
    const int before = m_stack->currentIndex();
    m_stack->removeWidget(page);
    page->hide();
    if (m_stack->currentIndex() != before)
        emit currentIndexChanged(m_stack->currentIndex());
}
