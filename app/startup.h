#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The project file named on the command line, as a file manager's "Open with"
// passes it: the first argument after the program that is not the sound
// device option. Empty when there is none.
QString projectFileArgument(const QStringList &arguments);

} // namespace startup
