/*
 * Turns the script's name for a route text into the place a user knows, and words messages about
 * that place. textPlace() parses the field name into a branch, a stop position and a label;
 * placeText() and unencodableMessage() each word one half of a problem, and unencodableProblem()
 * joins the halves into one line. Nothing changes between calls: the two static tables are
 * constant, and translation happens at each call.
 */
#include "textplaces.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace textplaces {

namespace {

// Free functions have no tr() of their own. The context must equal the one in the
// QT_TRANSLATE_NOOP marks below, or the labels would not be found in the translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("textplaces", text);
}

} // namespace

cTextPlace textPlace(const QString &scriptField, const cStop *stop, bool deviceForm)
{
    // Both indexes are optional: "stops.direct[2].full_name" captures "direct", "2", "full_name"
    // and an empty slot.
    static const QRegularExpression inBranch(
        QStringLiteral("^stops\\.(direct|reverse)(?:\\[(\\d+)\\])?\\.([a-z_]+)(?:\\[(\\d+)\\])?$"));
    // Holds source texts, not translated ones: the table is filled once, and translating here
    // would fix the labels in the language of the first call.
    static const QHash<QString, const char *> labels {
        { QStringLiteral("name"), QT_TRANSLATE_NOOP("textplaces", "Name") },
        { QStringLiteral("short_name"), QT_TRANSLATE_NOOP("textplaces", "Short name") },
        { QStringLiteral("type"), QT_TRANSLATE_NOOP("textplaces", "Type") },
        { QStringLiteral("base_sound.current"), QT_TRANSLATE_NOOP("textplaces", "Base sound (Current)") },
        { QStringLiteral("base_sound.next"), QT_TRANSLATE_NOOP("textplaces", "Base sound (Next)") },
        { QStringLiteral("base_sound.last"), QT_TRANSLATE_NOOP("textplaces", "Base sound (Last)") },
        { QStringLiteral("base_text.current"), QT_TRANSLATE_NOOP("textplaces", "Base text (Current)") },
        { QStringLiteral("base_text.next"), QT_TRANSLATE_NOOP("textplaces", "Base text (Next)") },
        { QStringLiteral("base_text.last"), QT_TRANSLATE_NOOP("textplaces", "Base text (Last)") },
        { QStringLiteral("first"), QT_TRANSLATE_NOOP("textplaces", "Alternate first stop name") },
        { QStringLiteral("last"), QT_TRANSLATE_NOOP("textplaces", "Alternate last stop name") },
        { QStringLiteral("full_name"), QT_TRANSLATE_NOOP("textplaces", "Full name") },
        { QStringLiteral("sound"), QT_TRANSLATE_NOOP("textplaces", "Stop sound") },
        { QStringLiteral("other_text"), QT_TRANSLATE_NOOP("textplaces", "Additional text") },
    };
    cTextPlace place;
    const QRegularExpressionMatch match = inBranch.match(scriptField);
    // A name outside the branches is a field of the route itself, so branch 0 and stop -1 stay. A
    // field without a label falls back to "Name".
    if (!match.hasMatch()) {
        place.field = tr(labels.value(scriptField, "Name"));
        return place;
    }
    place.branch = match.captured(1) == QLatin1String("direct") ? 1 : 2;
    // The script counts stops from 1, the place from 0: "[2]" gives 1, and no index gives -1.
    place.stop = match.captured(2).isEmpty() ? -1 : match.captured(2).toInt() - 1;
    const QString key = match.captured(3);
    if (key != QLatin1String("other_sounds")) {
        place.field = tr(labels.value(key, "Name"));
        return place;
    }
    // The device's script counts the sounds it writes; the page shows every
    // slot, as the project's form does.
    const int written = match.captured(4).toInt();
    int slot = written;
    // Counts only the filled slots. With the slots "", "a", "", "b" and written = 2, the count
    // reaches 2 at i = 3, so slot becomes 4. In the project's form, or without a stop, the number
    // stands as it is.
    for (int i = 0, seen = 0; deviceForm && stop && i < stop->other_sounds.size(); ++i) {
        if (!stop->other_sounds.at(i).isEmpty() && ++seen == written) {
            slot = i + 1;
            break;
        }
    }
    place.field = tr("Other sound %1").arg(slot);
    return place;
}

// Goes from the outside in and leaves out what does not apply: branch 0 gives the route alone, and
// a stop of -1 or past the end gives no stop part.
QString placeText(const cRoute &route, int branch, int stop)
{
    QStringList parts { tr("route \"%1\"").arg(route.name) };
    if (branch == 1 || branch == 2) {
        parts << (branch == 1 ? tr("direct branch") : tr("reverse branch"));
        const cBranch &b = branch == 1 ? route.direct : route.reverse;
        // The number is filled in before the name, so that a "%1" inside a stop's name is not
        // taken for a place marker.
        if (stop >= 0 && stop < b.stops.size())
            parts << tr("stop %1 \"%2\"").arg(stop + 1).arg(b.stops.at(stop).name);
    }
    return parts.join(QStringLiteral(", "));
}

QString unencodableMessage(const QString &field, const QString &character, const QString &encoding)
{
    return tr("The field \"%1\" holds \"%2\", which %3 cannot encode.").arg(field, character, encoding);
}

// Gives, for example: Route "R", direct branch, stop 2 "S": the field "Name" holds "✓", which
// Windows-1251 cannot encode. Changing the first letters needs non-empty texts; placeText()
// supplies at least the route part.
QString unencodableProblem(
    const cRoute &route, const cTextPlace &place, const QString &character, const QString &encoding)
{
    // The place first, capitalised as the start of a line.
    QString where = placeText(route, place.branch, place.stop);
    where[0] = where.at(0).toUpper();
    QString message = unencodableMessage(place.field, character, encoding);
    message[0] = message.at(0).toLower();
    return where + QStringLiteral(": ") + message;
}

} // namespace textplaces
