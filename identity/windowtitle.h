#pragma once

class QApplication;
class QWidget;

namespace windowtitle {

// A window manager shortens a title that its window is too narrow for, and a
// progress dialog is only as wide as its text asks, often narrower than its
// title. Keeps `window` at least as wide as its title in a bold face beside
// the title bar's icon and buttons; call it after setting the title.
void keepWhole(QWidget *window);

// The same for every message box of `app`, which sizes itself as it shows:
// its text is given room enough for the title.
void keepMessageBoxTitlesWhole(QApplication &app);

} // namespace windowtitle
