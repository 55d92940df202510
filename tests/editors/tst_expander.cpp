/*
 * Tests a container of pages that folds away under a title button. For each test, init puts a new
 * expander into a shown window, because visibility, clicks and sizes mean little on a hidden
 * widget. The tests change it through its methods, its Qt properties or clicks on the title, then
 * compare the visible state and count the signals. The program's main() gets the test object from
 * the function at the end.
 */
#include "expanderwidget.h"
#include "tests.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// QIcon has no comparison operator, so two icons are compared by their pixels at one fixed size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

class tst_expander : public QObject
{
    Q_OBJECT

private:
    // The expander sits in a window like on a page, where the window's
    // minimum size does not bind it.
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it is valid from init until cleanup destroys the window.
    ExpanderWidget *m_expander = nullptr;

    QPushButton *button() const { return m_expander->findChild<QPushButton *>(QStringLiteral("__qt__passive_button")); }
    QStackedWidget *stack() const { return m_expander->findChild<QStackedWidget *>(); }

    // Checks that the getter, the Qt property, the pages, the arrow and the size policy agree on
    // one state. A failed QCOMPARE leaves just this helper: the test is marked as failed, but the
    // calling function goes on.
    void verifyExpanded(bool expanded)
    {
        QCOMPARE(m_expander->isExpanded(), expanded);
        QCOMPARE(m_expander->property("isExpanded").toBool(), expanded);
        // isVisible() also depends on the parents, so this holds for an expanded widget only while
        // the window is shown.
        QCOMPARE(stack()->isVisible(), expanded);
        QCOMPARE(iconImage(button()->icon()),
            iconImage(QIcon(expanded ? QStringLiteral(":/arrow-expanded.png") : QStringLiteral(":/arrow.png"))));
        QCOMPARE(m_expander->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        // Expanded, it claims spare height in a layout; collapsed, it gives that claim up.
        QCOMPARE(m_expander->sizePolicy().verticalPolicy(), expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        m_expander = new ExpanderWidget(m_window.get());
        m_expander->setGeometry(0, 0, 300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void initialState()
    {
        QVERIFY(button());
        QVERIFY(button()->isFlat());
        QCOMPARE(m_expander->expanderTitle(), QStringLiteral("Expander"));
        QCOMPARE(m_expander->sizeHint(), QSize(200, 20));
        verifyExpanded(true);
        // The title sits below the pages.
        QLayout *layout = m_expander->layout();
        QCOMPARE(layout->indexOf(stack()), 0);
        QCOMPARE(layout->indexOf(button()), 1);
        QCOMPARE(layout->itemAt(1)->alignment(), Qt::AlignBottom);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(m_expander->count(), 0);
        // -1 stands for no current page.
        QCOMPARE(m_expander->currentIndex(), -1);
    }

    // The signal reports changes, not calls: setting the state already in force emits nothing.
    // takeFirst() empties the spy, so each later count starts from zero.
    void setExpanded()
    {
        QSignalSpy changed(m_expander, &ExpanderWidget::expanderChanged);
        m_expander->setExpanded(true);
        QCOMPARE(changed.count(), 0);

        m_expander->setExpanded(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().at(0).toBool(), false);
        // The height falls from the 200 set in init to that of the size hint, 20.
        QCOMPARE(m_expander->height(), 20);
        verifyExpanded(false);

        m_expander->setExpanded(false);
        QCOMPARE(changed.count(), 0);

        // The Qt property takes the same path as the setter, signal included.
        m_expander->setProperty("isExpanded", true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().at(0).toBool(), true);
        verifyExpanded(true);
    }

    void titleButtonToggles()
    {
        QSignalSpy changed(m_expander, &ExpanderWidget::expanderChanged);
        QTest::mouseClick(button(), Qt::LeftButton);
        verifyExpanded(false);
        QTest::mouseClick(button(), Qt::LeftButton);
        verifyExpanded(true);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QCOMPARE(changed.at(1).at(0).toBool(), true);
    }

    void title()
    {
        m_expander->setExpanderTitle(QStringLiteral("Branches"));
        QCOMPARE(button()->text(), QStringLiteral("Branches"));
        m_expander->setProperty("expanderTitle", QStringLiteral("Other"));
        QCOMPARE(m_expander->expanderTitle(), QStringLiteral("Other"));
        QVERIFY(button()->toolTip().isEmpty());
    }

    // A title longer than the expander breaks between its words, each line
    // shown whole, and the expander is never narrower than the widest word;
    // the title does not hold the expander wide. Only a width forced below
    // that shortens a word, with the whole title in the tooltip.
    void longTitleBreaksAndShortens()
    {
        const QString title = QStringLiteral("Extended branch settings of a rather long kind");
        m_expander->setExpanderTitle(title);
        m_expander->setFixedWidth(600);
        QCOMPARE(button()->text(), title);
        QVERIFY(button()->toolTip().isEmpty());
        // The minimum width lies between the widest word and the whole title, which shows that the
        // title can break but a word need not be cut.
        const int narrowest = m_expander->minimumSizeHint().width();
        QVERIFY(narrowest < button()->fontMetrics().horizontalAdvance(title));
        QVERIFY(narrowest >= button()->fontMetrics().horizontalAdvance(QStringLiteral("Extended")));

        // Taken while the title still fits on one line at 600 pixels, as the measure for the
        // broken titles below.
        const int oneLine = button()->sizeHint().height();
        const QString threeWords = QStringLiteral("Extended branch settings");
        // Pairs of a title and the width to force on it. The first leaves room for about three of
        // its eight words, with 60 pixels for what surrounds the text; -1 asks for the smallest
        // width the expander allows.
        const QList<QPair<QString, int>> cases {
            { title, button()->fontMetrics().horizontalAdvance(threeWords) + 60 },
            { threeWords, -1 }, // as narrow as the expander goes
        };
        for (const auto &shown : cases) {
            // Each case starts wide, so the narrow width of the case before does not affect the
            // new title.
            m_expander->setFixedWidth(600);
            m_expander->setExpanderTitle(shown.first);
            // The minimum is read after the title is set, because it depends on the title's words.
            m_expander->setFixedWidth(shown.second < 0 ? m_expander->minimumSizeHint().width() : shown.second);
            QCOMPARE(m_expander->expanderTitle(), shown.first);
            const QStringList lines = button()->text().split(QLatin1Char('\n'));
            QVERIFY2(lines.size() > 1 && lines.size() <= 3, qPrintable(button()->text()));
            // Breaks take the place of spaces, so joining the lines with spaces must give back the
            // whole title.
            QCOMPARE(lines.join(QLatin1Char(' ')), shown.first);
            QVERIFY(button()->toolTip().isEmpty());
            QVERIFY2(button()->sizeHint().width() <= button()->width(), qPrintable(button()->text()));
            QVERIFY(button()->sizeHint().height() > oneLine);
            QVERIFY(m_expander->minimumSizeHint().height() >= button()->sizeHint().height());
        }

        // Too narrow for a word, and for all of it in three lines.
        m_expander->setExpanderTitle(title);
        // A fixed width overrides the minimum size hint, which is how the expander gets narrower
        // than its widest word.
        m_expander->setFixedWidth(60);
        QCOMPARE(m_expander->expanderTitle(), title);
        const QStringList shortened = button()->text().split(QLatin1Char('\n'));
        QCOMPARE(shortened.size(), 3);
        QVERIFY(shortened.first().endsWith(QChar(0x2026)));
        // Without its ellipsis, the first line must be a beginning of the first word.
        QVERIFY(QStringLiteral("Extended").startsWith(shortened.first().chopped(1)));
        QCOMPARE(button()->toolTip(), title);
    }

    void pages()
    {
        QSignalSpy current(m_expander, &ExpanderWidget::currentIndexChanged);
        auto *a = new QLabel(QStringLiteral("a"));
        auto *b = new QLabel(QStringLiteral("b"));
        auto *c = new QLabel(QStringLiteral("c"));
        m_expander->addPage(a);
        m_expander->addPage(c);
        m_expander->insertPage(1, b);
        QCOMPARE(m_expander->count(), 3);
        QCOMPARE(m_expander->widget(0), a);
        QCOMPARE(m_expander->widget(1), b);
        QCOMPARE(m_expander->widget(2), c);
        // The page was created without a parent; adding it hands it over to the stack.
        QCOMPARE(b->parentWidget(), stack());
        QCOMPARE(m_expander->currentIndex(), 0);

        m_expander->setCurrentIndex(0);
        // The spy was attached before the first page was added, so zero also shows that going from
        // no page to page 0 sends no signal.
        QCOMPARE(current.count(), 0);
        m_expander->setCurrentIndex(2);
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.takeFirst().at(0).toInt(), 2);
        QVERIFY(c->isVisible());
        // An index out of range is ignored and the current page stays.
        m_expander->setCurrentIndex(7);
        QCOMPARE(current.count(), 0);
        QCOMPARE(m_expander->currentIndex(), 2);
    }

    void removePage()
    {
        auto *a = new QLabel(QStringLiteral("a"));
        auto *b = new QLabel(QStringLiteral("b"));
        m_expander->addPage(a);
        m_expander->addPage(b);
        m_expander->setCurrentIndex(1);
        QSignalSpy current(m_expander, &ExpanderWidget::currentIndexChanged);

        m_expander->removePage(5);
        QCOMPARE(m_expander->count(), 2);
        QCOMPARE(current.count(), 0);

        // Removing a page ahead of the current one moves the current index from 1 to 0. The same
        // page b stays in front, yet the signal is sent because the number changed.
        m_expander->removePage(0);
        QCOMPARE(m_expander->count(), 1);
        QCOMPARE(m_expander->widget(0), b);
        QCOMPARE(m_expander->currentIndex(), 0);
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.takeFirst().at(0).toInt(), 0);
        // Not deleted: still owned by the expander, out of sight.
        QVERIFY(!a->isVisible());
        QCOMPARE(a->parentWidget(), stack());

        m_expander->removePage(0);
        QCOMPARE(m_expander->count(), 0);
        QCOMPARE(m_expander->currentIndex(), -1);
        // Removing the last page is also reported as a change of index, to -1.
        QCOMPARE(current.count(), 1);
    }
};

// The class is known in this file alone, so main() creates it through this function and owns the
// result.
QObject *newExpanderTest()
{
    return new tst_expander;
}

#include "tst_expander.moc"
