#include "lastfolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace lastfolder {

namespace {

// The keys kept the route list's names when its dialogs moved out of it.
const QString kGroup = QStringLiteral("RouteSelector");

QString key(Kind kind)
{
    return kind == Kind::Project ? QStringLiteral("LastProjectDir") : QStringLiteral("LastImportDir");
}

// The filter is kept by its place in the list, which a change of the
// language leaves where it is.
QString filterKey(Filter filter)
{
    switch (filter) {
    case Filter::Project:
        return QStringLiteral("ProjectFilter");
    case Filter::Evt:
        return QStringLiteral("EvtFilter");
    case Filter::Lua:
        return QStringLiteral("LuaFilter");
    case Filter::Gtfs:
        break;
    }
    return QStringLiteral("GtfsFilter");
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

QString openFile(QWidget *parent, const QString &caption, Kind folder, Filter filter, const QString &filters)
{
    const QStringList list = filters.split(QStringLiteral(";;"));
    QSettings settings;
    settings.beginGroup(kGroup);
    QString chosen = list.value(settings.value(filterKey(filter), 0).toInt(), list.value(0));
    const QString path = QFileDialog::getOpenFileName(parent, caption, read(folder), filters, &chosen);
    if (path.isEmpty())
        return path;
    settings.setValue(filterKey(filter), std::max(0, int(list.indexOf(chosen))));
    settings.endGroup();
    settings.sync();
    return path;
}

} // namespace lastfolder
