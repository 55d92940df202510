#pragma once

#include <QList>

class QApplication;
class QTranslator;

// The steps of the program's start that give it its identity, look and language.
namespace startup {

// Organisation and application names; before the application object exists.
void setIdentity();

// Window icon, style sheet and version; after the application object exists.
void setLook(QApplication &app);

// Qt's own Russian texts first, then the program's. The caller owns them.
QList<QTranslator *> installTranslators(QApplication &app);

} // namespace startup
