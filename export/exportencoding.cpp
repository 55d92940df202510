#include "exportplan.h"

#include "routescript.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <functional>

namespace exportplan {

namespace {

// Calls `visit` with each text that the device form of the route writes, and
// the field it comes from in the script's own names ("stops.direct[2].name");
// `visit` returns false to stop.
bool visitTexts(const cRoute &route, const std::function<bool(const QString &, const QString &)> &visit)
{
    const auto baseSet = [&](const QString &key, const cBaseSet &set, bool sounds) {
        const auto value = [&](const QString &text) { return sounds ? devicePath(text) : text; };
        return visit(key + QLatin1String(".current"), value(set.current))
            && visit(key + QLatin1String(".next"), value(set.next))
            && visit(key + QLatin1String(".last"), value(set.last));
    };
    const auto branch = [&](const QString &key, const cBranch &b) {
        if (!visit(key + QLatin1String(".first"), b.first) || !visit(key + QLatin1String(".last"), b.last))
            return false;
        for (int i = 0; i < b.stops.size(); ++i) {
            const cStop &stop = b.stops.at(i);
            const QString at = QStringLiteral("%1[%2].").arg(key).arg(i + 1);
            if (!visit(at + QLatin1String("name"), stop.name) || !visit(at + QLatin1String("full_name"), stop.full_name)
                || !visit(at + QLatin1String("sound"), devicePath(stop.sound))
                || !visit(at + QLatin1String("other_text"), stop.other_text))
                return false;
            int written = 0;
            for (const QString &sound : stop.other_sounds) {
                if (!sound.isEmpty()
                    && !visit(QStringLiteral("%1other_sounds[%2]").arg(at).arg(++written), devicePath(sound)))
                    return false;
            }
        }
        return true;
    };
    return visit(QStringLiteral("name"), route.name) && visit(QStringLiteral("short_name"), route.short_name)
        && visit(QStringLiteral("type"), route.type) && baseSet(QStringLiteral("base_sound"), route.base_sound, true)
        && baseSet(QStringLiteral("base_text"), route.base_text, false)
        && branch(QStringLiteral("stops.direct"), route.direct)
        && branch(QStringLiteral("stops.reverse"), route.reverse);
}

} // namespace

textencoding::Encoding deviceEncoding()
{
    const QString key = QStringLiteral("Export/DeviceEncoding");
    const QString value = QSettings().value(key).toString();
    textencoding::Encoding encoding = textencoding::Encoding::Windows1251;
    if (!value.isEmpty() && !textencoding::fromName(value, encoding))
        qWarning() << "Unknown" << key << value << "- the scripts are written in" << textencoding::name(encoding);
    return encoding;
}

bool scriptBytes(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes, QString &problem)
{
    const bool encodable = visitTexts(route, [&](const QString &field, const QString &text) {
        const int at = textencoding::firstUnencodable(text, encoding);
        if (at < 0)
            return true;
        const int length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        problem = QCoreApplication::translate("exportplan", "Route \"%1\": %2 holds \"%3\", which %4 cannot encode.")
                      .arg(route.name, field, text.mid(at, length), textencoding::name(encoding));
        return false;
    });
    if (!encodable)
        return false;
    bytes = textencoding::encode(scriptText(route), encoding);
    return true;
}

bool scriptsBytes(const QList<const cRoute *> &routes, textencoding::Encoding encoding, QList<QByteArray> &scripts,
    QStringList &problems)
{
    for (const cRoute *route : routes) {
        QByteArray bytes;
        QString problem;
        if (scriptBytes(*route, encoding, bytes, problem))
            scripts << bytes;
        else
            problems << problem;
    }
    return problems.isEmpty();
}

} // namespace exportplan
