/*
 * Turns routes into the bytes of their device scripts, and words the refusal when a text does not
 * fit the encoding. scriptsBytes() runs scriptBytes() on each route, which has unencodableTexts()
 * check the texts first and encodes scriptText() when nothing is found. Otherwise placeText() and
 * unencodableMessage() describe the first finding. userLabel() links the two sides, turning the
 * script's field names into the labels and positions the user sees.
 */
#include "exportplan.h"

#include "routescript.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>

namespace exportplan {

namespace {

// The context has to be the one in the QT_TRANSLATE_NOOP marks below, or the labels would not find
// their translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("exportplan", text);
}

// The label on the pages of a field named as the script names it
// ("stops.direct[2].full_name"), with its branch and stop in `place`.
QString userLabel(const QString &field, const cStop *stop, cUnencodable &place)
{
    // Captures the branch, the stop's number, the key and the sound's number.
    // "stops.direct[2].full_name" gives branch 1, stop 1 (counted from 0) and "full_name"; with no
    // number after the branch the stop is -1.
    static const QRegularExpression inBranch(
        QStringLiteral("^stops\\.(direct|reverse)(?:\\[(\\d+)\\])?\\.([a-z_]+)(?:\\[(\\d+)\\])?$"));
    // Built once, so it holds the source texts; translating at each lookup lets the labels follow
    // a translator installed later.
    static const QHash<QString, const char *> labels {
        { QStringLiteral("name"), QT_TRANSLATE_NOOP("exportplan", "Name") },
        { QStringLiteral("short_name"), QT_TRANSLATE_NOOP("exportplan", "Short name") },
        { QStringLiteral("type"), QT_TRANSLATE_NOOP("exportplan", "Type") },
        { QStringLiteral("base_sound.current"), QT_TRANSLATE_NOOP("exportplan", "Base sound (Current)") },
        { QStringLiteral("base_sound.next"), QT_TRANSLATE_NOOP("exportplan", "Base sound (Next)") },
        { QStringLiteral("base_sound.last"), QT_TRANSLATE_NOOP("exportplan", "Base sound (Last)") },
        { QStringLiteral("base_text.current"), QT_TRANSLATE_NOOP("exportplan", "Base text (Current)") },
        { QStringLiteral("base_text.next"), QT_TRANSLATE_NOOP("exportplan", "Base text (Next)") },
        { QStringLiteral("base_text.last"), QT_TRANSLATE_NOOP("exportplan", "Base text (Last)") },
        { QStringLiteral("first"), QT_TRANSLATE_NOOP("exportplan", "Alternate first stop name") },
        { QStringLiteral("last"), QT_TRANSLATE_NOOP("exportplan", "Alternate last stop name") },
        { QStringLiteral("full_name"), QT_TRANSLATE_NOOP("exportplan", "Full name") },
        { QStringLiteral("sound"), QT_TRANSLATE_NOOP("exportplan", "Stop sound") },
        { QStringLiteral("other_text"), QT_TRANSLATE_NOOP("exportplan", "Additional text") },
    };
    const QRegularExpressionMatch match = inBranch.match(field);
    if (!match.hasMatch())
        return tr(labels.value(field, "Name"));
    place.branch = match.captured(1) == QLatin1String("direct") ? 1 : 2;
    place.stop = match.captured(2).isEmpty() ? -1 : match.captured(2).toInt() - 1;
    const QString key = match.captured(3);
    if (key != QLatin1String("other_sounds"))
        return tr(labels.value(key, "Name"));
    // The script counts the sounds it writes; the page shows every slot.
    const int written = match.captured(4).toInt();
    // With the slots "", "a", "b" the script's sound 1 is the page's slot 2. The script's number
    // stands when there is no stop or the count is not reached.
    int slot = written;
    for (int i = 0, seen = 0; stop && i < stop->other_sounds.size(); ++i) {
        if (!stop->other_sounds.at(i).isEmpty() && ++seen == written) {
            slot = i + 1;
            break;
        }
    }
    return tr("Other sound %1").arg(slot);
}

} // namespace

QList<cUnencodable> unencodableTexts(const cRoute &route, textencoding::Encoding encoding)
{
    QList<cUnencodable> found;
    visitRouteTexts(route, true, [&](const QString &field, const QString &text, const cStop *stop) {
        const int at = textencoding::firstUnencodable(text, encoding);
        if (at < 0)
            return true;
        // A character such as an emoji takes two QChars; both are kept so that the message does
        // not show half of it.
        const int length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        cUnencodable u;
        u.field = userLabel(field, stop, u);
        u.character = text.mid(at, length);
        found << u;
        return true;
    });
    return found;
}

// A branch other than 1 or 2, or a stop outside its branch, is left out, so the defaults of
// cUnencodable name the route alone.
QString placeText(const cRoute &route, int branch, int stop)
{
    QStringList parts { tr("route \"%1\"").arg(route.name) };
    if (branch == 1 || branch == 2) {
        parts << (branch == 1 ? tr("direct branch") : tr("reverse branch"));
        const cBranch &b = branch == 1 ? route.direct : route.reverse;
        if (stop >= 0 && stop < b.stops.size())
            parts << tr("stop %1 \"%2\"").arg(stop + 1).arg(b.stops.at(stop).name);
    }
    return parts.join(QStringLiteral(", "));
}

QString unencodableMessage(const cUnencodable &text, textencoding::Encoding encoding)
{
    return tr("The field \"%1\" holds \"%2\", which %3 cannot encode.")
        .arg(text.field, text.character, textencoding::name(encoding));
}

textencoding::Encoding deviceEncoding()
{
    const QString key = QStringLiteral("Export/DeviceEncoding");
    const QString value = QSettings().value(key).toString();
    textencoding::Encoding encoding = textencoding::Encoding::Windows1251;
    // An empty setting counts as unset and gives no warning; the warning names the encoding that
    // is then returned.
    if (!value.isEmpty() && !textencoding::fromName(value, encoding))
        qWarning() << "Unknown" << key << value << "- the scripts are written in" << textencoding::name(encoding);
    return encoding;
}

bool scriptBytes(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes, QString &problem)
{
    const QList<cUnencodable> unencodable = unencodableTexts(route, encoding);
    if (!unencodable.isEmpty()) {
        const cUnencodable &first = unencodable.first();
        // The place first, capitalised as the start of a line.
        QString place = placeText(route, first.branch, first.stop);
        // The two sentences are joined into one line, as in: Route "5", direct branch, stop 2
        // "Park": the field "Full name" holds "é", and so on.
        place[0] = place.at(0).toUpper();
        QString message = unencodableMessage(first, encoding);
        message[0] = message.at(0).toLower();
        problem = place + QStringLiteral(": ") + message;
        return false;
    }
    bytes = textencoding::encode(scriptText(route), encoding);
    return true;
}

bool scriptsBytes(const QList<const cRoute *> &routes, textencoding::Encoding encoding, QList<QByteArray> &scripts,
    QStringList &problems)
{
    // Goes on after a refusal to collect every problem. Refused routes leave no gap in `scripts`,
    // so its positions match `routes` only on success. `problems` must come in empty, as old
    // entries would also give false.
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
