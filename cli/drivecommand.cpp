/*
 * Replays a drive along one branch of a route and reports, stop by stop, whether the stop was
 * announced, blocked by its course or missed. The fixes come either from a recorded track or from
 * a simulation, and both feed the same model through one callback. Options are checked before the
 * project is opened, and the model's result is taken once the last fix is in. That result is then
 * printed as text or JSON, and it also decides the exit code.
 */
#include "commands.h"

#include "cprojectmanager.h"
#include "drive.h"
#include "drivereader.h"
#include "drivesimulation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace commands {

namespace {

// The value of `option` as a number within [low, high]; `value` keeps its
// default when the option is not given. False, with the reason on standard
// error, for anything else.
bool numberOption(
    const cCommandLine::cArguments &arguments, const QString &option, double low, double high, double &value)
{
    if (!arguments.options.contains(option))
        return true;
    const QString text = arguments.options.value(option);
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok && number >= low && number <= high) {
        value = number;
        return true;
    }
    cCommandLine::error(
        cCommandLine::tr("--%1 needs a number within %2..%3, not \"%4\"").arg(option).arg(low).arg(high).arg(text));
    return false;
}

// A figure as the text output shows it: a tenth at most, no ".0".
QString figure(double value)
{
    // The value is rounded to tenths before the decimals are chosen, so both steps see the same
    // number: 12.04 becomes 120 tenths and prints "12", while 12.06 becomes 121 tenths and prints
    // "12.1".
    return QString::number(std::round(value * 10) / 10, 'f', std::fmod(std::round(value * 10), 10) == 0 ? 0 : 1);
}

// JSON has no NaN or infinity, so a figure that was never measured becomes null; others are
// rounded to a tenth.
QJsonValue figureOrNull(double value)
{
    return std::isfinite(value) ? QJsonValue(std::round(value * 10) / 10) : QJsonValue(QJsonValue::Null);
}

QString stopLine(int index, const cStop &stop, const cStopOutcome &outcome)
{
    QStringList details;
    switch (outcome.result) {
    case cStopOutcome::Announced:
        details << (outcome.announcements == 1 ? cCommandLine::tr("at %1 s").arg(figure(outcome.firstAnnounced))
                                               : cCommandLine::tr("%1 times, first at %2 s")
                                                     .arg(outcome.announcements)
                                                     .arg(figure(outcome.firstAnnounced)));
        details << (std::isnan(outcome.heading) ? cCommandLine::tr("no heading")
                                                : cCommandLine::tr("heading %1°").arg(figure(outcome.heading)));
        details << cCommandLine::tr("%1 fixes inside").arg(outcome.fixesInside);
        break;
    case cStopOutcome::BlockedByCourse:
        // course_diff is the full width of the accepted sector, so half of it goes on each side:
        // 90 prints as ± 45°. Dividing by 2.0 keeps the fraction of an odd width, 45 giving 22.5.
        details << cCommandLine::tr("headings %1 against the course %2° ± %3°")
                       .arg(outcome.headingsText())
                       .arg(stop.course_value)
                       .arg(figure(stop.course_diff / 2.0));
        details << cCommandLine::tr("%1 fixes inside").arg(outcome.fixesInside);
        break;
    case cStopOutcome::Missed:
        // A distance that is not finite means that no fix was there to measure from.
        details << (std::isfinite(outcome.closest) ? cCommandLine::tr("closest %1 m").arg(figure(outcome.closest))
                                                   : cCommandLine::tr("no fix"));
        break;
    }
    // The last three texts go in through one arg() call, which replaces them in a single pass, so
    // a stop name that itself contains "%3" is printed as it stands.
    return QStringLiteral("%1 %2: %3, %4")
        .arg(index + 1)
        .arg(stop.name, cStopOutcome::resultCode(outcome.result), details.join(QStringLiteral(", ")));
}

QJsonObject stopJson(int index, const cStop &stop, const cStopOutcome &outcome)
{
    QJsonObject object;
    object.insert(QStringLiteral("index"), index + 1);
    object.insert(QStringLiteral("name"), stop.name);
    object.insert(QStringLiteral("result"), cStopOutcome::resultCode(outcome.result));
    object.insert(QStringLiteral("announcements"), outcome.announcements);
    // NaN marks a stop without an announcement and becomes null. Unlike the heading and the
    // distance, the time is not rounded here.
    object.insert(QStringLiteral("first_announced"),
        std::isnan(outcome.firstAnnounced) ? QJsonValue(QJsonValue::Null) : QJsonValue(outcome.firstAnnounced));
    object.insert(QStringLiteral("heading"), figureOrNull(outcome.heading));
    object.insert(QStringLiteral("fixes_inside"), double(outcome.fixesInside));
    object.insert(QStringLiteral("closest_m"), figureOrNull(outcome.closest));
    return object;
}

} // namespace

int drive(const cCommandLine::cArguments &arguments)
{
    const QString track = arguments.options.value(QStringLiteral("track"));
    const bool fromTrack = arguments.options.contains(QStringLiteral("track"));
    const bool simulated = arguments.options.contains(QStringLiteral("simulate"));
    // Equal flags mean that both sources were given or neither was; exactly one must be.
    if (fromTrack == simulated) {
        cCommandLine::error(cCommandLine::tr("give either --track FILE or --simulate KMH"));
        return cCommandLine::UsageError;
    }
    // These options shape simulated fixes and would have no effect on a recorded track, so they
    // are refused instead of being silently ignored.
    for (const char *option : { "period", "dwell", "noise", "seed" }) {
        if (fromTrack && arguments.options.contains(QLatin1String(option))) {
            cCommandLine::error(cCommandLine::tr("--%1 belongs to --simulate").arg(QLatin1String(option)));
            return cCommandLine::UsageError;
        }
    }
    if (simulated && arguments.options.contains(QStringLiteral("speed"))) {
        cCommandLine::error(cCommandLine::tr("--speed belongs to --track; --simulate gives the speed"));
        return cCommandLine::UsageError;
    }
    const QString branchName = arguments.options.value(QStringLiteral("branch"), QStringLiteral("direct"));
    if (branchName != QLatin1String("direct") && branchName != QLatin1String("reverse")) {
        cCommandLine::error(cCommandLine::tr("--branch is direct or reverse, not \"%1\"").arg(branchName));
        return cCommandLine::UsageError;
    }
    // Zero stands for "no --speed given": the lowest speed accepted below is 0.1, so the two
    // cannot be confused.
    double speedKmh = 0;
    double seed = 1;
    cDriveSimulation simulation;
    // The chain stops at the first bad option, so one message is printed. Options that are absent
    // leave the defaults of the simulation in place. The upper limit of the seed is the largest
    // value a quint32 holds, which keeps the cast below in range.
    if (!numberOption(arguments, QStringLiteral("speed"), 0.1, 1000, speedKmh)
        || !numberOption(arguments, QStringLiteral("simulate"), 0.1, 1000, simulation.speedKmh)
        || !numberOption(arguments, QStringLiteral("period"), 0.01, 3600, simulation.period)
        || !numberOption(arguments, QStringLiteral("dwell"), 0, 86400, simulation.dwell)
        || !numberOption(arguments, QStringLiteral("noise"), 0, 1000, simulation.noise)
        || !numberOption(arguments, QStringLiteral("seed"), 0, 4294967295.0, seed))
        return cCommandLine::UsageError;
    // Without this check the cast would cut 1.5 down to 1 and run with a seed nobody asked for.
    if (seed != std::floor(seed)) {
        cCommandLine::error(cCommandLine::tr("--seed needs a whole number"));
        return cCommandLine::UsageError;
    }
    simulation.seed = quint32(seed);

    cProjectManager manager;
    QList<int> chosen;
    if (!openWithRoutes(manager, arguments, chosen))
        return cCommandLine::Failure;
    // One route is driven, the first of the chosen ones in project order. The route and its stops
    // are references into the project, so the manager must outlive them and stay unchanged until
    // the output is done.
    const cRoute &route = manager.project().routes.at(chosen.first());
    const QList<cStop> &stops = (branchName == QLatin1String("direct") ? route.direct : route.reverse).stops;
    if (stops.isEmpty()) {
        cCommandLine::error(cCommandLine::tr("the %1 branch of %2 has no stops").arg(branchName, route.name));
        return cCommandLine::Failure;
    }

    // The drive is replayed as it is read: it is never held whole.
    cDriveModel model(stops);
    // The callback holds the model by reference and so must not be used after the model is gone.
    const cDriveReader::Sink sink = [&model](const cFix &fix) { model.add(fix); };
    qint64 skipped = 0;
    if (fromTrack) {
        // The speed is handed over in metres per second: 36 km/h becomes 10.
        const cDriveReader::Summary summary = cDriveReader::read(track, speedKmh / 3.6, sink);
        if (!summary.ok) {
            cCommandLine::error(summary.error);
            return cCommandLine::Failure;
        }
        // Skipped fixes are reported but do not fail the command. The note goes to standard error,
        // which keeps the JSON on standard output parseable.
        skipped = summary.skipped();
        if (skipped > 0)
            cCommandLine::error(cCommandLine::tr("%1: %2 fixes read, %3 skipped (%4 invalid, %5 broken)")
                                    .arg(track)
                                    .arg(summary.fixes)
                                    .arg(skipped)
                                    .arg(summary.invalid)
                                    .arg(summary.broken));
    } else {
        QString problem;
        if (!simulation.run(stops, sink, &problem)) {
            cCommandLine::error(problem);
            return cCommandLine::Failure;
        }
    }

    // The outcomes lie in the order of the stops, so one index serves both lists below. Indexes
    // count from 0 here and are printed from 1, for stops and findings alike.
    const cDriveResult result = model.result();
    if (arguments.options.contains(QStringLiteral("json"))) {
        QJsonObject object;
        object.insert(QStringLiteral("route"), route.name);
        object.insert(QStringLiteral("branch"), branchName);
        object.insert(QStringLiteral("fixes"), double(result.fixes));
        object.insert(QStringLiteral("skipped"), double(skipped));
        QJsonArray array;
        for (int i = 0; i < stops.size(); ++i)
            array.append(stopJson(i, stops.at(i), result.stops.at(i)));
        object.insert(QStringLiteral("stops"), array);
        QJsonArray findings;
        for (const cDriveFinding &finding : result.findings)
            findings.append(QJsonObject {
                { QStringLiteral("code"), finding.code }, { QStringLiteral("index"), finding.stop + 1 } });
        object.insert(QStringLiteral("findings"), findings);
        cCommandLine::printBytes(QJsonDocument(object).toJson(QJsonDocument::Indented));
    } else {
        QString text;
        for (int i = 0; i < stops.size(); ++i)
            text += stopLine(i, stops.at(i), result.stops.at(i)) + QLatin1Char('\n');
        for (const cDriveFinding &finding : result.findings)
            text += QStringLiteral("%1: %2 %3\n")
                        .arg(finding.code)
                        .arg(finding.stop + 1)
                        .arg(stops.at(finding.stop).name);
        cCommandLine::print(text);
    }
    // A drive that is not clean ends in failure even though its report was printed in full, so a
    // calling script can rely on the exit code alone.
    return result.clean() ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
