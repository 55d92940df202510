/*
 * Turns routes into script bytes, refusing a route whose texts the chosen encoding cannot hold.
 * scriptsBytes() hands each route to scriptBytes(), which encodes only once unencodableTexts() has
 * found nothing. The encoding is passed in throughout; only deviceEncoding() reads the settings.
 */
#include "exportplan.h"

#include "routescript.h"
#include "textplaces.h"

#include <QDebug>
#include <QSettings>

namespace exportplan {

QList<cUnencodable> unencodableTexts(const cRoute &route, textencoding::Encoding encoding)
{
    QList<cUnencodable> found;
    visitRouteTexts(route, true, [&](const QString &field, const QString &text, const cStop *stop) {
        const int at = textencoding::firstUnencodable(text, encoding);
        if (at < 0)
            return true;
        // A character beyond U+FFFF, such as U+1F600, fills two UTF-16 units, so both are taken to
        // keep it whole; a high surrogate ending the text counts as one.
        const int length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        cUnencodable u;
        static_cast<textplaces::cTextPlace &>(u) = textplaces::textPlace(field, stop, true);
        u.character = text.mid(at, length);
        found << u;
        return true;
    });
    return found;
}

textencoding::Encoding deviceEncoding()
{
    const QString key = QStringLiteral("Export/DeviceEncoding");
    const QString value = QSettings().value(key).toString();
    textencoding::Encoding encoding = textencoding::Encoding::Windows1251;
    // An unset or empty setting keeps the default without a warning.
    if (!value.isEmpty() && !textencoding::fromName(value, encoding))
        qWarning() << "Unknown" << key << value << "- the scripts are written in" << textencoding::name(encoding);
    return encoding;
}

bool scriptBytes(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes, QString &problem)
{
    const QList<cUnencodable> unencodable = unencodableTexts(route, encoding);
    if (!unencodable.isEmpty()) {
        // One problem per route: with three bad fields, only the first is reported.
        const cUnencodable &first = unencodable.first();
        problem = textplaces::unencodableProblem(route, first, first.character, textencoding::name(encoding));
        return false;
    }
    bytes = textencoding::encode(scriptText(route), encoding);
    return true;
}

// Both lists are appended to, never cleared, so pass them empty. After a refusal, positions in
// `scripts` no longer match `routes`.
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
