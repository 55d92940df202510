#include "windowtitle.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QWidget>

namespace windowtitle {

namespace {

// The width at which a window shows its title whole.
int wholeTitleWidth(const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The title bar's icon and three buttons, with the room around them.
    const int bar = 8 * metrics.height();
    return metrics.horizontalAdvance(window->windowTitle()) + bar;
}

// A message box takes its width from its layout when it shows, and again
// whenever its layout changes, reckoning its title in a plain face and
// without the title bar's buttons; its text is what is widened, before that.
class cMessageBoxTitles : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                widen(box);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void widen(QMessageBox *box)
    {
        auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!text || !box->layout())
            return;
        const int missing = wholeTitleWidth(box) - box->layout()->totalMinimumSize().width();
        if (missing > 0)
            text->setMinimumWidth(text->minimumSizeHint().width() + missing);
    }
};

} // namespace

void keepWhole(QWidget *window)
{
    window->setMinimumWidth(qMax(window->minimumWidth(), wholeTitleWidth(window)));
}

void keepMessageBoxTitlesWhole(QApplication &app)
{
    app.installEventFilter(new cMessageBoxTitles(&app));
}

} // namespace windowtitle
