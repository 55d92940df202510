/*
 * Checks the routes that one export would write and returns errors and warnings sorted by place.
 * Each check() overload ends in a cCheck, whose constructor first gathers what shows up just by
 * comparing routes: shared script files, clashing device names and repeated identifiers. Its run()
 * then goes through each route, its branches and their stops, and after that the route's sounds.
 * The checks report through add(), which fills in where the finding belongs. The state of a sound
 * file is found once per run and kept, as many stops may use the same file.
 */
#include "cvalidator.h"

#include "exportplan.h"
#include "textplaces.h"
#include "exportrules.h"
#include "routescript.h"
#include "soundprobe.h"
#include "spheredistance.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

// This name and those of the branches are fixed words, not translated like the messages.
QString cFinding::severityName() const
{
    return isError() ? QStringLiteral("error") : QStringLiteral("warning");
}

QString cFinding::branchName() const
{
    switch (branch) {
    case Branch::Direct:
        return QStringLiteral("direct");
    case Branch::Reverse:
        return QStringLiteral("reverse");
    case Branch::None:
        break;
    }
    // A finding about the route as a whole has no branch and gives an empty string.
    return QString();
}

namespace {

using Severity = cFinding::Severity;
using Branch = cFinding::Branch;

// Where a finding is: a route, and within it a branch, and within that a stop.
struct cPlace
{
    // -1 stands for no index: a place with stop -1 means the whole branch, or the whole route when
    // the branch is None too.
    int route = -1;
    Branch branch = Branch::None;
    int stop = -1;
};

// Messages need something to call a nameless route by, so its identifier stands in.
QString routeLabel(const cRoute &route)
{
    return route.name.isEmpty() ? route.id.toString() : route.name;
}

// The bounds themselves are valid: longitude 180 passes, 180.5 does not. NaN and infinity are
// refused.
bool positionValid(const cStop &stop)
{
    return std::isfinite(stop.lon) && std::isfinite(stop.lat) && std::abs(stop.lon) <= 180 && std::abs(stop.lat) <= 90;
}

// Both must be zero: a stop on the equator at longitude 30 has a real place.
bool positionZero(const cStop &stop)
{
    return stop.lon == 0 && stop.lat == 0;
}

// Eight significant digits keep a value just past a bound readable: 180.00012 stays 180.00012,
// where six digits would show 180.
QString number(double value)
{
    return QString::number(value, 'g', 8);
}

// One run of the checks over the routes that one export would write.
class cCheck
{
public:
    // `routes` holds indices into project.routes, in export order, and they must be in range. The
    // lookups built here have to be complete before run(), because the checks of one route ask
    // about the others.
    cCheck(const cProject &project, const QList<int> &routes, textencoding::Encoding encoding)
        : m_project(project)
        , m_routes(routes)
        , m_encoding(encoding)
    {
        QList<const cRoute *> exported;
        QStringList scripts;
        for (int index : routes) {
            // The size before the insertion is the position: for routes 4, 1, 7 the map gets 4→0,
            // 1→1, 7→2.
            m_exportOrder.insert(index, m_exportOrder.size());
            exported << &route(index);
            scripts << exportplan::scriptFileName(route(index));
        }
        // Groups hold positions in `scripts`, not route indices. With routes 4, 1, 7 and the group
        // 0, 2, the entries for routes 4 and 7 both become that group.
        for (const QList<int> &group : exportplan::sharedScriptFiles(scripts)) {
            for (int i : group)
                m_scriptSharers[routes.at(i)] = group;
        }
        // Every file of a group maps to the whole group, itself included; checkSound() takes the
        // file out again when it names the others.
        for (const QStringList &group : exportplan::deviceNameCollisions(exportplan::soundFiles(exported))) {
            for (const QString &file : group)
                m_deviceNameSharers[file] = group;
        }
        // Counted over the whole project, so an exported route is also reported when it shares its
        // identifier with one left out of the export.
        for (const cRoute &r : project.routes)
            m_idCount[r.id] += 1;
    }

    QList<cFinding> run()
    {
        for (int index : m_routes) {
            checkRoute(index);
            for (const exportplan::cSoundUse &use : exportplan::soundUses(route(index))) {
                // A sound without a stop belongs to the route itself, whatever `reverse` says;
                // otherwise `reverse` picks the branch.
                const Branch branch = use.stop < 0 ? Branch::None : use.reverse ? Branch::Reverse : Branch::Direct;
                checkSound({ index, branch, use.stop }, use.path);
            }
        }
        // Each place's findings together: the route's own, then its branches'
        // stop by stop.
        std::stable_sort(m_findings.begin(), m_findings.end(), [this](const cFinding &a, const cFinding &b) {
            // Sounds are checked after the stops, so their findings have to be moved to their
            // places. The sort is stable, which keeps findings of one place in the order the
            // checks made them. Routes compare by export position, not by index: with routes 4, 1
            // those of route 4 come first.
            const int routeA = m_exportOrder.value(a.routeIndex);
            const int routeB = m_exportOrder.value(b.routeIndex);
            if (routeA != routeB)
                return routeA < routeB;
            // Compares the enumerators' values, so the order in which Branch declares them decides
            // which group comes first.
            if (a.branch != b.branch)
                return a.branch < b.branch;
            return a.stopIndex < b.stopIndex;
        });
        return m_findings;
    }

private:
    const cRoute &route(int index) const { return m_project.routes.at(index); }

    const cBranch &branch(const cPlace &place) const
    {
        // Any place not marked Reverse gets the direct branch, None included.
        return place.branch == Branch::Reverse ? route(place.route).reverse : route(place.route).direct;
    }

    // Identifiers and names are copied into the finding next to the indices, so it can be shown
    // without the project at hand. A stop index of 0 or more must exist in the place's branch.
    void add(Severity severity, const char *code, const cPlace &place, const QString &message)
    {
        cFinding finding;
        finding.severity = severity;
        finding.code = QString::fromLatin1(code);
        finding.routeIndex = place.route;
        finding.routeId = route(place.route).id;
        finding.routeName = route(place.route).name;
        finding.branch = place.branch;
        // For a route or branch finding the stop fields keep their defaults.
        if (place.stop >= 0) {
            const cStop &stop = branch(place).stops.at(place.stop);
            finding.stopIndex = place.stop;
            finding.stopId = stop.id;
            finding.stopName = stop.name;
        }
        finding.message = message;
        m_findings << finding;
    }

    void checkRoute(int index)
    {
        const cRoute &r = route(index);
        const cPlace here { index, Branch::None, -1 };
        // The other carriers are found by index, since the identifier cannot tell them apart. Each
        // exported carrier gets its own finding, naming the rest.
        if (m_idCount.value(r.id) > 1) {
            QStringList others;
            for (int i = 0; i < m_project.routes.size(); ++i) {
                if (i != index && m_project.routes.at(i).id == r.id)
                    others << routeLabel(m_project.routes.at(i));
            }
            add(Severity::Warning, "route-id-shared", here,
                cValidator::tr("The route has the same identifier as %1, so the editor may show or change the wrong "
                               "one of them.")
                    .arg(others.join(QStringLiteral(", "))));
        }
        if (m_scriptSharers.contains(index)) {
            QStringList others;
            for (int i : m_scriptSharers.value(index)) {
                // The group holds positions, so each goes through m_routes before it is compared
                // or labelled: in routes 4, 1, 7 the group 0, 2 makes route 4 name route 7.
                if (m_routes.at(i) != index)
                    others << routeLabel(route(m_routes.at(i)));
            }
            add(Severity::Error, "script-file-shared", here,
                cValidator::tr("The export would write this route and %1 to one script file, %2, keeping only the "
                               "last of them.")
                    .arg(others.join(QStringLiteral(", ")), exportplan::scriptFileName(r)));
        }
        if (exportplan::baseName(r).isEmpty())
            add(Severity::Warning, "route-name-empty", here,
                cValidator::tr("The route has no name, so the export names its script %1.")
                    .arg(exportplan::scriptFileName(r)));
        // Asks for the sounds of this route alone; a single file anywhere in it is enough to avoid
        // the warning.
        if (r.play_sound && exportplan::soundFiles({ &r }).isEmpty())
            add(Severity::Warning, "sound-none", here,
                cValidator::tr("\"Play sound\" is on, but the route has no sound file at all."));
        if (r.display_text && r.base_text.current.isEmpty() && r.base_text.next.isEmpty() && r.base_text.last.isEmpty())
            add(Severity::Warning, "text-empty", here,
                cValidator::tr("\"Show text\" is on, but all the route's base texts are empty."));

        // The reverse branch is checked for one-way routes as well, so stops kept there are
        // reported; branchNeeded() matters just for an empty branch.
        checkBranch({ index, Branch::Direct, -1 });
        checkBranch({ index, Branch::Reverse, -1 });

        // The export refuses a text that the device would show otherwise.
        for (const exportplan::cUnencodable &text : exportplan::unencodableTexts(r, m_encoding)) {
            // Here 1 means the direct branch and 2 the reverse one; other values are texts of the
            // route itself. Branch 2 with stop 3 is thus placed at index 3 of the reverse branch.
            const Branch branch = text.branch == 1 ? Branch::Direct : text.branch == 2 ? Branch::Reverse : Branch::None;
            add(Severity::Error, "text-unencodable", { index, branch, text.stop },
                textplaces::unencodableMessage(text.field, text.character, textencoding::name(m_encoding)));
        }
    }

    // Every route runs its direct branch; only a two-way route runs the reverse one.
    bool branchNeeded(const cPlace &place) const
    {
        return place.branch == Branch::Direct || route(place.route).type == QLatin1String("bidir");
    }

    void checkBranch(const cPlace &place)
    {
        const cBranch &b = branch(place);
        if (b.stops.isEmpty() && branchNeeded(place)) {
            add(Severity::Warning, "branch-empty", place,
                place.branch == Branch::Direct ? cValidator::tr("The direct branch has no stops.")
                                               : cValidator::tr("The reverse branch of a two-way route has no stops."));
        }
        // The first stop has no predecessor, and the last is not compared with the first, so a
        // circular route is not measured across its ends.
        for (int i = 0; i < b.stops.size(); ++i)
            checkStop({ place.route, place.branch, i }, b.stops.at(i), i > 0 ? &b.stops.at(i - 1) : nullptr);
    }

    void checkStop(const cPlace &place, const cStop &stop, const cStop *previous)
    {
        if (stop.name.trimmed().isEmpty())
            add(Severity::Warning, "name-empty", place, cValidator::tr("The stop has no name."));
        // Longitude 0 and latitude 0 pass as valid, which is why the zero test follows as a
        // separate, milder finding.
        if (!positionValid(stop)) {
            add(Severity::Error, "position-invalid", place,
                cValidator::tr("The stop's centre, longitude %1 and latitude %2, is not a place on the Earth: the "
                               "longitude must lie within ±180° and the latitude within ±90°.")
                    .arg(number(stop.lon), number(stop.lat)));
        } else if (positionZero(stop)) {
            add(Severity::Warning, "position-zero", place,
                cValidator::tr("The stop lies at longitude 0 and latitude 0: its place was probably never set."));
        }
        if (stop.radius < 1)
            add(Severity::Error, "radius-too-small", place,
                cValidator::tr("The zone's radius is %1 m; it must be at least 1 m.").arg(stop.radius));
        // Both 0 and 360 are accepted. The course fields are looked at just when the stop has a
        // course, so values left in them otherwise do no harm.
        if (stop.has_course && (stop.course_value < 0 || stop.course_value > 360))
            add(Severity::Warning, "course-invalid", place,
                cValidator::tr("The course is %1°; a course lies within 0..360°.").arg(stop.course_value));
        // A deviation of 0 is refused, while 180, which lets every direction through, is accepted.
        if (stop.has_course && (stop.course_diff < 1 || stop.course_diff > 180))
            add(Severity::Warning, "course-diff-invalid", place,
                cValidator::tr("The allowed deviation from the course is %1°; it must lie within 1..180°.")
                    .arg(stop.course_diff));
        if (previous)
            checkNeighbours(place, *previous, stop);
    }

    static bool placed(const cStop &stop) { return positionValid(stop) && !positionZero(stop); }

    // Findings are placed at the later stop of the pair. Its index counted from 0 equals the
    // earlier stop's number counted from 1: at index 3, a nameless predecessor is called number 3.
    void checkNeighbours(const cPlace &place, const cStop &previous, const cStop &stop)
    {
        // A stop without a real place is reported for itself; measuring from
        // it would only add noise.
        if (!placed(previous) || !placed(stop))
            return;
        const double distance = sphereDistance(previous.lon, previous.lat, stop.lon, stop.lat);
        // Stops are numbered from 1 where people see them.
        const QString previousName
            = previous.name.isEmpty() ? cValidator::tr("number %1").arg(place.stop) : previous.name;
        // Zones that just touch do not overlap: radii of 30 m and 40 m warn at 69 m but not at 70
        // m. A radius below 1 has its own error and is left out. The sum is made in double, so
        // large radii cannot overflow it.
        if (previous.radius >= 1 && stop.radius >= 1 && distance < double(previous.radius) + stop.radius)
            add(Severity::Warning, "zones-overlap", place,
                cValidator::tr("The zone overlaps that of the previous stop, %1: their centres are %2 m apart, "
                               "closer than their radii of %3 m and %4 m together, so the device may announce the "
                               "wrong stop.")
                    .arg(previousName, QString::number(distance, 'f', 0), QString::number(previous.radius),
                        QString::number(stop.radius)));
        // Metres become kilometres with one decimal, so 52340 m reads 52.3 km.
        if (distance > cValidator::kFarApartMetres)
            add(Severity::Warning, "stops-far-apart", place,
                cValidator::tr("The stop is %1 km from the previous stop, %2.")
                    .arg(QString::number(distance / 1000, 'f', 1), previousName));
    }

    void checkSound(const cPlace &place, const QString &path)
    {
        // A sound that was not set is no fault of its own; a route without any is reported by
        // checkRoute().
        if (path.isEmpty())
            return;
        // A file named twice by one stop is reported once there.
        const QString key = QStringLiteral("%1 %2 %3 ").arg(place.route).arg(int(place.branch)).arg(place.stop) + path;
        // The key holds route, branch and stop before the path, so the same file at another stop
        // is reported again there.
        if (m_soundsSeen.contains(key))
            return;
        m_soundsSeen.insert(key);

        switch (fileState(path)) {
        case FileState::Missing:
            add(Severity::Error, "sound-missing", place, cValidator::tr("The sound file %1 does not exist.").arg(path));
            break;
        case FileState::Unreadable:
            add(Severity::Error, "sound-unreadable", place,
                cValidator::tr("The sound file %1 cannot be read.").arg(path));
            break;
        case FileState::NotSound:
            // The reason was stored by the fileState() call in the switch above, or by an earlier
            // one for the same path.
            add(Severity::Error, "sound-invalid", place,
                cValidator::tr("The file %1 is not a sound that the export can convert: %2.")
                    .arg(path, m_soundReasons.value(path)));
            break;
        case FileState::Readable:
            break;
        }
        // Reached whatever the file's state, as a missing file still takes a name on the device. A
        // clash concerns the file and not the stop, so each file of a group is reported once per
        // run, at the first place that uses it.
        if (m_deviceNameSharers.contains(path) && !m_deviceNameReported.contains(path)) {
            m_deviceNameReported.insert(path);
            QStringList others = m_deviceNameSharers.value(path);
            others.removeAll(path);
            add(Severity::Error, "device-name-shared", place,
                cValidator::tr("On the device the sound file %1 would get the same name, %2, as %3, so the device "
                               "would play the wrong sound.")
                    .arg(path, devicePath(path), others.join(QStringLiteral(", "))));
        }
    }

    enum class FileState { Readable, Missing, Unreadable, NotSound };

    // As the converter will find the file: it opens it by this name, relative
    // paths from the current folder.
    FileState fileState(const QString &path)
    {
        // The first answer holds for the whole run: a file used at ten stops is opened and probed
        // once, and its findings agree with each other.
        auto known = m_fileStates.constFind(path);
        if (known != m_fileStates.constEnd())
            return *known;
        // Existence is tested before opening, so an absent file is called missing and not
        // unreadable. A folder exists but is no file, and counts as unreadable.
        const QFileInfo info(path);
        QFile file(path);
        FileState state = FileState::Readable;
        if (!info.exists())
            state = FileState::Missing;
        else if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            state = FileState::Unreadable;
        // What cannot be probed in time is left to the conversion to report.
        QString reason;
        // Just a clear NotSound verdict changes the state. The reason is kept beside it, because
        // later uses of the path are answered from m_fileStates without probing.
        if (state == FileState::Readable && soundprobe::probe(path, &reason) == soundprobe::Verdict::NotSound) {
            state = FileState::NotSound;
            m_soundReasons.insert(path, reason);
        }
        m_fileStates.insert(path, state);
        return state;
    }

    // A reference, so the project must outlive the check; the list of routes is a copy.
    const cProject &m_project;
    const QList<int> m_routes;
    const textencoding::Encoding m_encoding;
    QHash<QString, QString> m_soundReasons;
    QList<cFinding> m_findings;
    // Positions in m_routes by route index.
    QHash<int, int> m_exportOrder;
    // Positions in m_routes of the routes sharing a script file, by route index.
    QHash<int, QList<int>> m_scriptSharers;
    QHash<QString, QStringList> m_deviceNameSharers;
    // Paths whose name clash has been reported, kept apart from m_soundsSeen, which works per
    // place.
    QSet<QString> m_deviceNameReported;
    QHash<QUuid, int> m_idCount;
    QSet<QString> m_soundsSeen;
    QHash<QString, FileState> m_fileStates;
};

} // namespace

QList<cFinding> cValidator::check(const cProject &project, const QList<int> &routes)
{
    // Without an encoding given, texts are checked against the one the device uses.
    return check(project, routes, exportplan::deviceEncoding());
}

QList<cFinding> cValidator::check(const cProject &project, const QList<int> &routes, textencoding::Encoding encoding)
{
    // The object lives for this one call, so nothing remembered about files carries over to the
    // next check.
    return cCheck(project, routes, encoding).run();
}

// Takes the project's own order as the export order. An empty project gives no findings.
QList<cFinding> cValidator::check(const cProject &project)
{
    QList<int> all;
    for (int i = 0; i < project.routes.size(); ++i)
        all << i;
    return check(project, all);
}

// Warnings alone, or an empty list, give false.
bool cValidator::hasErrors(const QList<cFinding> &findings)
{
    for (const cFinding &finding : findings) {
        if (finding.isError())
            return true;
    }
    return false;
}
