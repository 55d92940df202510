#include "lastfolder.h"

#include <QFileInfo>
#include <QSettings>

namespace lastfolder {

namespace {

// The keys kept the route list's names when its dialogs moved out of it.
const QString kGroup = QStringLiteral("RouteSelector");

QString key(Kind kind)
{
    return kind == Kind::Project ? QStringLiteral("LastProjectDir") : QStringLiteral("LastImportDir");
}

} // namespace

QString read(Kind kind)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    return settings.value(key(kind)).toString();
}

void write(Kind kind, const QString &path)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(key(kind), QFileInfo(path).absoluteFilePath());
    settings.endGroup();
    settings.sync();
}

} // namespace lastfolder
