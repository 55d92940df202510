#include "windowtitle.h"

#include <QFontMetrics>
#include <QWidget>

namespace windowtitle {

void keepWhole(QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The title bar's icon and three buttons, with the room around them.
    const int bar = 8 * metrics.height();
    window->setMinimumWidth(qMax(window->minimumWidth(), metrics.horizontalAdvance(window->windowTitle()) + bar));
}

} // namespace windowtitle
