#include "expanderwidget.h"

#include <QIcon>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {
const int kCollapsedHeight = 20;
// The most lines a title takes.
const int kTitleLines = 3;
}

ExpanderWidget::ExpanderWidget(QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
    , m_stack(new QStackedWidget(this))
    , m_layout(new QVBoxLayout(this))
{
    m_button->setFlat(true);
    m_button->setObjectName(QStringLiteral("__qt__passive_button"));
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

// What the title button needs beside its text: the arrow, the gap after it
// and the style's margins, as the button's size hint counts them.
int ExpanderWidget::titleMargin() const
{
    QStyleOptionButton option;
    option.initFrom(m_button);
    option.features = QStyleOptionButton::Flat;
    option.icon = m_button->icon();
    option.iconSize = m_button->iconSize();
    option.text = m_button->text();
    // Wide enough that no minimum width of the style's is in the way.
    const int probe = 1000;
    const QSize contents(probe + option.iconSize.width() + 4, m_button->fontMetrics().height());
    return m_button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, m_button).width() - probe;
}

void ExpanderWidget::showTitle()
{
    const QFontMetrics metrics = m_button->fontMetrics();
    const int margin = titleMargin();
    const int room = qMax(width() - margin, 0);
    // A long title breaks between its words onto a few lines, so that it
    // does not hold the whole column wide; the button is never narrower than
    // its widest word. A word wider than the room there is (a width forced on
    // the expander), or what goes beyond the last line, is shortened, with the
    // whole title in the tooltip.
    const QStringList words = m_title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int widestWord = 0;
    QStringList lines;
    for (const QString &word : words) {
        widestWord = qMax(widestWord, metrics.horizontalAdvance(word));
        const QString longer = lines.isEmpty() ? QString() : lines.last() + QLatin1Char(' ') + word;
        if (!lines.isEmpty() && (lines.size() == kTitleLines || metrics.horizontalAdvance(longer) <= room))
            lines.last() = longer;
        else
            lines << word;
    }
    bool whole = true;
    for (QString &line : lines) {
        const QString shown = metrics.elidedText(line, Qt::ElideRight, room);
        whole = whole && shown == line;
        line = shown;
    }
    m_button->setMinimumWidth(margin + widestWord);
    m_button->setText(lines.join(QLatin1Char('\n')));
    m_button->setToolTip(whole ? QString() : m_title);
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
