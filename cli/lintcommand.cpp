/*
 * Checks the chosen routes of a project and reports what the validator finds, either as text lines
 * or as a JSON array. One path is a command of its own that opens the project first; the other
 * runs before an export, with the export's encoding, and decides whether it may go on. Both end
 * with the same summary, and in both it is errors, not warnings, that count against the result.
 */
#include "commands.h"

#include "cprojectmanager.h"
#include "cvalidator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace commands {

namespace {

// "route / branch / stop", as far as the finding names a place. A route or a
// stop without a name is named by its identifier or its number from 1.
QString placeText(const cFinding &finding)
{
    QStringList parts;
    parts << (finding.routeName.isEmpty() ? finding.routeId.toString() : finding.routeName);
    if (finding.branch != cFinding::Branch::None)
        parts << finding.branchName();
    // A negative index means the finding concerns no single stop, so the stop part is left out.
    if (finding.stopIndex >= 0)
        parts << (finding.stopName.isEmpty() ? QStringLiteral("#%1").arg(finding.stopIndex + 1) : finding.stopName);
    return parts.join(QStringLiteral(" / "));
}

QString findingLine(const cFinding &finding)
{
    // One arg call fills all three places at once, so a "%2" inside a route's name is not taken
    // for a placeholder.
    return cCommandLine::oneLine(QStringLiteral("%1: %2: %3").arg(placeText(finding), finding.code, finding.message));
}

// The value is evaluated even when present is false, so callers must pass expressions that work
// without a branch or a stop.
QJsonValue orNull(bool present, const QJsonValue &value)
{
    return present ? value : QJsonValue(QJsonValue::Null);
}

QJsonObject findingToJson(const cFinding &finding)
{
    const bool inBranch = finding.branch != cFinding::Branch::None;
    const bool atStop = finding.stopIndex >= 0;
    QJsonObject object;
    object.insert(QStringLiteral("severity"), finding.severityName());
    object.insert(QStringLiteral("code"), finding.code);
    object.insert(QStringLiteral("routeIndex"), finding.routeIndex);
    object.insert(QStringLiteral("routeId"), finding.routeId.toString());
    object.insert(QStringLiteral("route"), finding.routeName);
    object.insert(QStringLiteral("branch"), orNull(inBranch, finding.branchName()));
    // Counted from 0 here, unlike the text form: index 2 of an unnamed stop reads "#3" there.
    object.insert(QStringLiteral("stopIndex"), orNull(atStop, finding.stopIndex));
    object.insert(QStringLiteral("stopId"), orNull(atStop, finding.stopId.toString()));
    object.insert(QStringLiteral("stop"), orNull(atStop, finding.stopName));
    object.insert(QStringLiteral("message"), finding.message);
    return object;
}

void printSummary(const QList<cFinding> &findings)
{
    int errors = 0;
    for (const cFinding &finding : findings)
        errors += finding.isError() ? 1 : 0;
    // Whatever is not an error counts as a warning: 5 findings with 2 errors give 2 and 3.
    if (!findings.isEmpty())
        cCommandLine::error(cCommandLine::tr("errors: %1, warnings: %2").arg(errors).arg(findings.size() - errors));
}

} // namespace

int lint(const cCommandLine::cArguments &arguments)
{
    cProjectManager manager;
    QList<int> chosen;
    if (!openWithRoutes(manager, arguments, chosen))
        return cCommandLine::Failure;

    const QList<cFinding> findings = cValidator::check(manager.project(), chosen);
    if (arguments.options.contains(QStringLiteral("json"))) {
        QJsonArray array;
        for (const cFinding &finding : findings)
            array.append(findingToJson(finding));
        // Without findings this is still a valid document, an empty array.
        cCommandLine::printBytes(QJsonDocument(array).toJson(QJsonDocument::Indented));
    } else {
        QString text;
        for (const cFinding &finding : findings)
            text += findingLine(finding) + QLatin1Char('\n');
        cCommandLine::print(text);
    }
    printSummary(findings);
    return cValidator::hasErrors(findings) ? cCommandLine::Failure : cCommandLine::Success;
}

bool checkBeforeExport(const cProject &project, const QList<int> &chosen, textencoding::Encoding encoding, bool force)
{
    const QList<cFinding> findings = cValidator::check(project, chosen, encoding);
    for (const cFinding &finding : findings)
        cCommandLine::error(findingLine(finding));
    printSummary(findings);
    if (!cValidator::hasErrors(findings) || force)
        return true;
    cCommandLine::error(cCommandLine::tr("nothing was written because of the errors; --force exports anyway"));
    return false;
}

} // namespace commands
