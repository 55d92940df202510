#pragma once

#include <QWidget>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// A collapsible stack of pages with a flat title button below it.
class ExpanderWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString expanderTitle READ expanderTitle WRITE setExpanderTitle STORED true)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded STORED true)

public:
    explicit ExpanderWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    int count() const;
    int currentIndex() const;
    QWidget *widget(int index) const;

    QString expanderTitle() const;
    bool isExpanded() const;

signals:
    void currentIndexChanged(int index);
    void expanderChanged(bool flag);

public slots:
    void buttonPressed();
    void setExpanderTitle(const QString &title);
    void setExpanded(bool flag);
    void addPage(QWidget *page);
    void insertPage(int index, QWidget *page);
    void setCurrentIndex(int index);
    // Takes the page out of the stack without deleting it: it stays hidden
    // as a child of the expander's stack until its owner deletes or re-adds it.
    void removePage(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int titleMargin() const;
    void showTitle();

    QString m_title;
    bool m_expanded = true;
    QPushButton *m_button;
    QStackedWidget *m_stack;
    QVBoxLayout *m_layout;
};
