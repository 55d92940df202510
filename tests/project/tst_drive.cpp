#include "drive.h"
#include "drivereader.h"
#include "drivesimulation.h"
#include "testhelpers.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// A street that runs north from here; places on it are given in metres.
const double kLon = 37.62;
// 55.75 is 55°45.0000' and 37.62 is 37°37.2000', so the NMEA rows below can write this place
// exactly, as 5545.0000 and 03737.2000.
const double kLat = 55.75;

// An arc divided by the sphere's radius is an angle in radians. It uses the same radius constant
// as the code under test, so distances come back in the metres given here.
double northOf(double metres)
{
    return kLat + qRadiansToDegrees(metres / kSphereRadius);
}

// A circle of latitude is shorter than the equator by the cosine of the latitude, so a metre east
// takes more degrees than a metre north, about 1.8 times as many here. The cosine is that of kLat,
// which is accurate enough for the few hundred metres used.
double eastOf(double metres)
{
    return kLon + qRadiansToDegrees(metres / (kSphereRadius * std::cos(qDegreesToRadians(kLat))));
}

// A negative course means that the stop has none; 0 is a real course, north. The deviation is the
// full width of the sector, so 60 allows 30° to either side. Each call makes a new id, even for
// equal arguments.
cStop stopAt(const QString &name, double north, int radius = 35, int course = -1, int deviation = 60, double east = 0)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.lat = northOf(north);
    stop.lon = eastOf(east);
    stop.radius = radius;
    stop.has_course = course >= 0;
    stop.course_value = std::max(course, 0);
    stop.course_diff = deviation;
    return stop;
}

// Fixes every `step` metres from `from` to `to` along the street, a second
// apart, with no course, starting at `time`.
void drive(std::vector<cFix> &fixes, double from, double to, double step, double east = 0)
{
    // Appending to a drive carries on one second after its last fix, so consecutive calls make one
    // unbroken drive with rising times.
    const double time = fixes.empty() ? 0 : fixes.back().time + 1;
    // Both ends get a fix, so 0 to 400 by 10 gives 40 steps and 41 fixes. Rounding keeps a
    // quotient that falls just short of a whole number from losing the last one.
    const int count = int(std::round(std::fabs(to - from) / step));
    for (int i = 0; i <= count; ++i) {
        cFix fix;
        fix.time = time + i;
        // The step is given as a positive number; the direction comes from comparing the two ends.
        fix.lat = northOf(from + (to > from ? step : -step) * i);
        fix.lon = eastOf(east);
        fixes.push_back(fix);
    }
}

// A sentence with its checksum and line end.
QByteArray sentence(const QByteArray &body)
{
    // The NMEA checksum is the XOR of the characters between "$" and "*", which is why the body is
    // passed without them. It is written as two hex digits, so a small sum needs its leading zero.
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// STCR_FIXTURES is a string literal set by the build; it joins the literal after it at compile
// time.
QString fixture(const QString &name)
{
    return QStringLiteral(STCR_FIXTURES "/drive/") + name;
}

// Findings hold the stop's index from zero; the text counts from one, so "fragile 1" is about the
// first stop in the list passed to evaluate.
QStringList codes(const cDriveResult &result)
{
    QStringList list;
    for (const cDriveFinding &finding : result.findings)
        list << QStringLiteral("%1 %2").arg(finding.code).arg(finding.stop + 1);
    return list;
}

// Keeps the reader's closing summary beside the fixes it handed over on the way, so that a test
// can check its counts against what was really delivered.
struct Read
{
    cDriveReader::Summary summary;
    std::vector<cFix> fixes;
};

// A speed of 0 stands for none given; points without a time are then refused, as gpxWithoutTime
// shows. Otherwise it is in metres per second.
Read readFile(const QString &path, double speed = 0)
{
    Read read;
    read.summary = cDriveReader::read(path, speed, [&](const cFix &fix) { read.fixes.push_back(fix); });
    return read;
}

// Goes through a real file because the reader takes a path. The name matters: error texts begin
// with it, and the tests compare them whole.
Read readText(const QByteArray &text, const QString &name = QStringLiteral("drive.gpx"), double speed = 0)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes the buffered text to disk before the reader opens the same path. The
    // temporary directory is removed when this function returns, so reading has to finish within
    // it.
    file.close();
    return readFile(path, speed);
}

// A receiver's log with the faults that logs have: sentences cut, changed,
// doubled or run together, times that go back and across midnight, GGA
// with and without its RMC, long and empty lines, CR LF and LF, and the
// last line with or without its end.
QByteArray mutatedLog(quint32 seed, int lines)
{
    QRandomGenerator random(seed);
    QByteArray log;
    int second = 86400 - lines / 2;
    for (int i = 0; i < lines; ++i) {
        second = (second + int(random.bounded(3)) - (random.bounded(20) == 0 ? 5 : 0) + 86400) % 86400;
        const QByteArray time = QTime(0, 0).addSecs(second).toString(QStringLiteral("HHmmss")).toLatin1()
            + (random.bounded(2) ? ".00" : "");
        const QByteArray place = QByteArray::number(5545 + random.bounded(100) / 100.0, 'f', 4) + ",N,"
            + QByteArray::number(3737.2 + random.bounded(100) / 1000.0, 'f', 4).rightJustified(10, '0') + ",E";
        QByteArray body;
        switch (random.bounded(4)) {
        case 0:
            body = "GPGGA," + time + "," + place + "," + QByteArray::number(random.bounded(3))
                + ",08,0.9,150.0,M,14.0,M,,";
            break;
        default:
            body = (random.bounded(2) ? "GPRMC," : "GNRMC,") + time + (random.bounded(15) ? ",A," : ",V,") + place + ","
                + QByteArray::number(random.bounded(300) / 10.0) + ","
                + (random.bounded(5) ? QByteArray::number(random.bounded(3600) / 10.0) : QByteArray()) + ",140524,,";
        }
        QByteArray line = random.bounded(3) ? sentence(body) : "$" + body + "\r\n";
        switch (random.bounded(12)) {
        case 0:
            line.remove(int(random.bounded(line.size())), 1);
            break;
        case 1:
            line[int(random.bounded(line.size()))] = ",*$\n\r 9."[random.bounded(10)];
            break;
        case 2:
            line = line.left(int(random.bounded(line.size())));
            break;
        case 3:
            line = QByteArray(int(505 + random.bounded(12)), 'x') + "\n";
            break;
        case 4:
            line += line;
            break;
        case 5:
            line = random.bounded(2) ? "\n" : "\r\n";
            break;
        default:
            break;
        }
        if (random.bounded(4) == 0 && line.endsWith("\r\n"))
            line.remove(line.size() - 2, 1);
        log += line;
    }
    if (random.bounded(2) && log.endsWith('\n'))
        log.chop(1);
    return log;
}

// Whether two reads found the same fixes, to the bit, and counted alike.
void compareReads(const Read &blocks, const Read &lines, const QString &what)
{
    QVERIFY2(blocks.summary.ok == lines.summary.ok, qPrintable(what));
    QCOMPARE(blocks.summary.error, lines.summary.error);
    QCOMPARE(blocks.summary.cancelled, lines.summary.cancelled);
    QVERIFY2(blocks.summary.fixes == lines.summary.fixes, qPrintable(what));
    QVERIFY2(blocks.summary.invalid == lines.summary.invalid, qPrintable(what));
    QVERIFY2(blocks.summary.broken == lines.summary.broken, qPrintable(what));
    QVERIFY2(blocks.fixes.size() == lines.fixes.size(), qPrintable(what));
    QVERIFY2(blocks.fixes.empty()
            || std::memcmp(blocks.fixes.data(), lines.fixes.data(), blocks.fixes.size() * sizeof(cFix)) == 0,
        qPrintable(what));
}

} // namespace

// Lets a cStop travel in a QVariant, which is how test columns are stored and fetched. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(cStop)

class tst_Drive : public QObject
{
    Q_OBJECT

private slots:
    void angles_data();
    void angles();
    void headings();
    void distanceBounds();
    void stopResults_data();
    void stopResults();
    void loopAnnouncesTwice();
    void closestApproachAcrossTheDrive();
    void outOfOrder();
    void courseAgainstBearings();
    void nmeaAcrossMidnight();
    void nmeaSentences_data();
    void nmeaSentences();
    void gpxTracks();
    void gpxWithoutTime();
    void gpxFaults_data();
    void gpxFaults();
    void readingCancelled();
    void nmeaBlocksAsLines();
    void nmeaBlocksCancelled();
    void modelAgainstEveryStop();
    void simulation();
    void simulationRefused();
};

void tst_Drive::angles_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<int>("course");
    QTest::addColumn<int>("deviation");
    QTest::addColumn<double>("difference");
    QTest::addColumn<bool>("inside");
    QTest::newRow("on the course") << 90.0 << 90 << 60 << 0.0 << true;
    QTest::newRow("at the sector's edge") << 120.0 << 90 << 60 << 30.0 << true;
    // Half of 60 is 30, so 120 is the last heading inside for course 90 and 120.5 falls out; the
    // edge itself belongs to the sector.
    QTest::newRow("just past it") << 120.5 << 90 << 60 << 30.5 << false;
    // From 350 to 10 the short way over north is 20°, not the 340 a plain subtraction gives.
    QTest::newRow("across north") << 350.0 << 10 << 60 << 20.0 << true;
    QTest::newRow("across north, outside") << 330.0 << 10 << 60 << 40.0 << false;
    QTest::newRow("opposite") << 270.0 << 90 << 180 << 180.0 << false;
    // A width of 180 reaches 90° to either side, which makes it a half circle and not the whole;
    // that is why the opposite heading in the row above stays outside.
    QTest::newRow("the widest sector") << 180.0 << 90 << 180 << 90.0 << true;
    QTest::newRow("course 360 is north") << 0.0 << 360 << 10 << 0.0 << true;
}

void tst_Drive::angles()
{
    QFETCH(double, heading);
    QFETCH(int, course);
    QFETCH(int, deviation);
    QFETCH(double, difference);
    QFETCH(bool, inside);
    QCOMPARE(angleDifference(heading, course), difference);
    // The difference has no sign, so swapping the two angles must not change it.
    QCOMPARE(angleDifference(course, heading), difference);
    QCOMPARE(headingInSector(heading, course, deviation), inside);
    // The sector the map draws holds the same headings.
    const cCourseSector sector = courseSector(course, deviation);
    // The sector's ends are not wrapped into 0..360: for course 10 and width 60 they must be -20
    // and 40, or neither the width nor the middle would come out right.
    QCOMPARE(sector.to - sector.from, double(deviation));
    QCOMPARE((sector.from + sector.to) / 2, double(course));
    QVERIFY(std::fabs(sphereBearing(kLon, kLat, kLon, northOf(100))) < 1e-9);
    // The shortest path to a point on the same latitude starts slightly north of due east, by less
    // than 0.001° over 100 m, hence a wider tolerance than for the bearing north.
    QVERIFY(std::fabs(sphereBearing(kLon, kLat, eastOf(100), kLat) - 90) < 0.01);
    QVERIFY(std::fabs(sphereBearing(kLon, kLat, eastOf(-100), kLat) - 270) < 0.01);
}

void tst_Drive::headings()
{
    // The tracker remembers earlier positions and the last heading, so the calls below form one
    // sequence; moving or dropping one changes what the later ones should return.
    cHeadingTracker tracker;
    auto fix = [](double north, double speed = kNoValue, double course = kNoValue) {
        cFix f;
        f.lat = northOf(north);
        f.lon = kLon;
        f.speed = speed;
        f.course = course;
        return f;
    };
    QVERIFY(std::isnan(tracker.next(fix(0)))); // nothing known yet
    QVERIFY(std::isnan(tracker.next(fix(1.5)))); // moved less than 2 m
    QCOMPARE(tracker.next(fix(2, 5, 45)), 45.0); // the receiver's course
    // Bearings near 0 are checked with an absolute tolerance, since QCOMPARE compares doubles
    // relatively and would reject a tiny rounding error next to zero.
    QVERIFY(std::fabs(tracker.next(fix(10, 0.5, 45))) < 1e-6); // too slow: the bearing, north
    QVERIFY(std::fabs(tracker.next(fix(11))) < 1e-6); // 1 m: the heading before
    QVERIFY(std::fabs(tracker.next(fix(5)) - 180) < 1e-6); // back south
    QCOMPARE(tracker.next(fix(5, 1.0, 270)), 270.0); // exactly 1 m/s is enough
    // The position has not moved either, so no new bearing arises and the 270 of the call before
    // is kept.
    QVERIFY(std::fabs(tracker.next(fix(5, kNoValue, 90)) - 270) < 1e-6); // a course without speed is not used

    // The headings seen inside a zone, as ranges in order of their first
    // degree; one across north stays whole.
    cStopOutcome outcome;
    for (int degree : { 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 0, 1, 2, 3, 4, 5, 90, 120, 121 })
        outcome.headingsSeen.set(size_t(degree));
    QCOMPARE(outcome.headingsText(), QStringLiteral("90°, 120–121°, 350–5°"));
    outcome.insideWithoutHeading = true;
    QCOMPARE(outcome.headingsText(), QStringLiteral("90°, 120–121°, 350–5°, no heading"));
    // With all degrees set there is no gap at which a range could begin, so the full circle is
    // written from 0. The mark for a missing heading is separate from the bits and stays.
    outcome.headingsSeen.set();
    QCOMPARE(outcome.headingsText(), QStringLiteral("0–359°, no heading"));
}

void tst_Drive::distanceBounds()
{
    // The bounds that spare the model most whole distances hold the
    // distance itself, at every latitude they are given for and near their
    // largest separation, and stay close to it.
    QRandomGenerator random(3);
    int bounded = 0;
    for (int i = 0; i < 200000; ++i) {
        const double lat = random.bounded(179.0) - 89.5;
        const double lon = random.bounded(360.0) - 180;
        const double reach = i % 2 ? 0.07 : 0.0001;
        const cSpherePoint a = cSpherePoint::fromDegrees(lon, lat);
        const cSpherePoint b
            = cSpherePoint::fromDegrees(lon + (random.bounded(2 * reach) - reach) * (i % 3 ? 1 : 1 / a.cosPhi),
                lat + random.bounded(2 * reach) - reach);
        const double distance = sphereDistance(a, b);
        double low = 0, high = 0;
        if (!sphereDistanceBounds(a, b, low, high))
            continue;
        ++bounded;
        QVERIFY2(low <= distance && distance <= high,
            qPrintable(
                QStringLiteral("%1 %2 %3").arg(low, 0, 'g', 17).arg(distance, 0, 'g', 17).arg(high, 0, 'g', 17)));
        QVERIFY(high - low <= 1e-3 * distance + 1e-9);
    }
    QVERIFY(bounded > 100000);
    // Far apart, or at a pole, there are none.
    double low = 0, high = 0;
    QVERIFY(!sphereDistanceBounds(cSpherePoint::fromDegrees(0, 0), cSpherePoint::fromDegrees(1, 0), low, high));
    QVERIFY(!sphereDistanceBounds(cSpherePoint::fromDegrees(0, 90), cSpherePoint::fromDegrees(0, 90), low, high));
}

void tst_Drive::stopResults_data()
{
    QTest::addColumn<cStop>("stop");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("fixesInside");
    QTest::addColumn<double>("closest");
    QTest::addColumn<QString>("headings");
    QTest::addColumn<QStringList>("findings");
    // Fixes every 10 m from 0 to 400 m north, a second apart.
    QTest::newRow("announced") << stopAt("A", 200) << "announced" << 7 << 0.0 << "0°" << QStringList();
    // The zone spans 165 to 235 m, which holds the fixes from 170 to 230 m: seven. The fix at 200
    // m lies on the centre, so the closest distance is 0.
    QTest::newRow("a course the drive meets")
        << stopAt("A", 200, 35, 0, 60) << "announced" << 7 << 0.0 << "0°" << QStringList();
    // Heading 0 is 180° off the course and the sector allows 45, so the drive is inside the zone
    // seven times without an announcement.
    QTest::newRow("a course set the wrong way")
        << stopAt("A", 200, 35, 180, 90) << "blocked-by-course" << 7 << 0.0 << "0°" << QStringList();
    // The centre lies 50 m east of the street and the radius is 35, so even the nearest fix, at
    // 200 m, stays outside; its distance is still reported.
    QTest::newRow("a zone the drive passes beside")
        << stopAt("A", 200, 35, -1, 60, 50) << "missed" << 0 << 50.0 << "" << QStringList();
    // Of the fixes around 203 m only the one at 200 lies within 5 m; the one at 210 is 7 m away.
    // An announcement that hangs on one fix is reported as fragile.
    QTest::newRow("a single-fix visit") << stopAt("A", 203, 5) << "announced" << 1 << 3.0 << "0°"
                                        << QStringList { "fragile 1" };
    // Here the only fix inside, at 400 m, is also the last of the drive, so the visit has to be
    // closed without a fix outside after it.
    QTest::newRow("a single fix at the drive's end")
        << stopAt("A", 403, 5) << "announced" << 1 << 3.0 << "0°" << QStringList { "fragile 1" };
    // Nothing has moved yet at the first fix, and a stop with a course cannot be announced on an
    // unknown heading. This single-fix visit gives no fragile finding, as there was no
    // announcement.
    QTest::newRow("the first fix has no heading")
        << stopAt("A", 0, 5, 0, 60) << "blocked-by-course" << 1 << 0.0 << "no heading" << QStringList();
}

void tst_Drive::stopResults()
{
    QFETCH(cStop, stop);
    QFETCH(QString, result);
    QFETCH(int, fixesInside);
    QFETCH(double, closest);
    QFETCH(QString, headings);
    QFETCH(QStringList, findings);
    std::vector<cFix> fixes;
    drive(fixes, 0, 400, 10);
    const cDriveResult outcome = cDriveModel::evaluate({ stop }, fixes);
    QCOMPARE(outcome.fixes, qint64(41));
    QCOMPARE(outcome.stops.size(), 1);
    const cStopOutcome &s = outcome.stops.first();
    QCOMPARE(cStopOutcome::resultCode(s.result), result);
    QCOMPARE(s.fixesInside, qint64(fixesInside));
    QVERIFY2(std::fabs(s.closest - closest) < 0.05, qPrintable(QString::number(s.closest)));
    QCOMPARE(s.headingsText(), headings);
    QCOMPARE(codes(outcome), findings);
    QCOMPARE(s.announcements, result == QLatin1String("announced") ? 1 : 0);
    // The rows with a fragile finding are expected to be clean too: that finding alone does not
    // spoil a drive, unlike the order findings tested below.
    QCOMPARE(outcome.clean(), result == QLatin1String("announced"));
    if (result == QLatin1String("announced")) {
        // The first fix inside at which the course holds: 35 m before the
        // centre, or the fix of a single-fix visit.
        const double expected = fixesInside == 1 ? std::round(stop.lat == northOf(403) ? 40 : 20) : 17;
        // At one fix a second and 10 m apart, the zone that begins at 165 m is first entered at
        // 170 m, in second 17. The single-fix visits happen at 200 m and 400 m, in seconds 20 and
        // 40.
        QCOMPARE(s.firstAnnounced, expected);
        QVERIFY(std::fabs(s.heading) < 1e-6);
    } else {
        // An outcome without an announcement has NaN for time and heading, which must be tested
        // with isnan because NaN equals nothing, itself included.
        QVERIFY(std::isnan(s.firstAnnounced));
        QVERIFY(std::isnan(s.heading));
    }
}

void tst_Drive::loopAnnouncesTwice()
{
    // North to 400 m and back: two visits of every stop.
    std::vector<cFix> fixes;
    drive(fixes, 0, 400, 10);
    // Starts at 390 so that the turning point is not fixed twice. The way back begins in second
    // 41, which puts a southbound position p at second 80 - p/10.
    drive(fixes, 390, 0, 10);
    const QList<cStop> stops { stopAt("any way", 200), stopAt("northbound", 100, 35, 0, 60),
        stopAt("southbound", 300, 35, 180, 60) };
    const cDriveResult result = cDriveModel::evaluate(stops, fixes);
    QCOMPARE(result.stops.at(0).announcements, 2);
    QCOMPARE(result.stops.at(0).visits, 2);
    // Northbound the zone is entered at 170 m in second 17, southbound at 230 m in second 57.
    QCOMPARE(result.stops.at(0).announcedAt, (QList<double> { 17, 57 }));
    QCOMPARE(result.stops.at(1).announcements, 1);
    // A visit counts even when the course blocks it: the way back passes this stop too, but
    // heading 180 is outside its sector around 0.
    QCOMPARE(result.stops.at(1).visits, 2);
    QCOMPARE(result.stops.at(1).firstAnnounced, 7.0);
    QCOMPARE(result.stops.at(2).announcements, 1);
    // Blocked on the way out, this stop is first announced on the way back, at 330 m in second 47.
    QCOMPARE(result.stops.at(2).firstAnnounced, 47.0);
    QVERIFY(std::fabs(result.stops.at(2).heading - 180) < 1e-6);
    QCOMPARE(result.stops.at(2).headingsText(), QStringLiteral("0°, 180°"));
    // "northbound" is announced on the way out, before "any way".
    QCOMPARE(codes(result), (QStringList { "repeated 1", "out-of-order 2" }));
    QVERIFY(!result.clean());
}

void tst_Drive::closestApproachAcrossTheDrive()
{
    // Eastbound along the street's start, 10 m a second, past a stop 80 m
    // north of it: every fix is further north or south of the centre than
    // the zone is wide, and the closest approach is still measured.
    std::vector<cFix> fixes;
    for (int i = 0; i <= 60; ++i) {
        cFix fix;
        fix.time = i;
        fix.lat = kLat;
        // Fix 30 falls on the stop's own longitude, where the distance is exactly the 80 m north;
        // the fixes before and after are further away.
        fix.lon = eastOf(-300 + 10 * i);
        fixes.push_back(fix);
    }
    const cDriveResult result = cDriveModel::evaluate({ stopAt("north", 80, 35, -1, 60, 0) }, fixes);
    QCOMPARE(result.stops.at(0).result, cStopOutcome::Missed);
    QVERIFY2(
        std::fabs(result.stops.at(0).closest - 80) < 0.05, qPrintable(QString::number(result.stops.at(0).closest)));
}

void tst_Drive::outOfOrder()
{
    std::vector<cFix> fixes;
    drive(fixes, 0, 400, 10);
    // Stop 2 lies before stop 1 on the drive, stop 3 is announced last.
    const QList<cStop> stops { stopAt("1", 300), stopAt("2", 100), stopAt("3", 380) };
    const cDriveResult result = cDriveModel::evaluate(stops, fixes);
    QCOMPARE(codes(result), (QStringList { "out-of-order 2" }));
    QVERIFY(!result.clean());
    // The same three stops listed in the order of the drive give 7, 27 and 35, and no finding.
    const cDriveResult inOrder = cDriveModel::evaluate({ stops.at(1), stops.at(0), stops.at(2) }, fixes);
    QVERIFY(inOrder.findings.isEmpty());
    QVERIFY(inOrder.clean());
}

void tst_Drive::courseAgainstBearings()
{
    // The logger's course says east while the bus drives north; the course
    // counts while the speed is at least 1 m/s, at 0.5 m/s the bearing does.
    const Read read = readFile(fixture(QStringLiteral("track-1.0.gpx")));
    QVERIFY2(read.summary.ok, qPrintable(read.summary.error));
    QCOMPARE(int(read.fixes.size()), 6);
    // 40 m in 4 s is 10 m/s.
    QCOMPARE(read.fixes.at(1).time - read.fixes.at(0).time, 4.0);
    QCOMPARE(read.fixes.at(3).speed, 0.5);
    QCOMPARE(read.fixes.at(0).course, 90.0);
    // Points lie 40 m apart from 100 m south of the street's start.
    const QList<cStop> stops { stopAt("slow", 20, 10, 0, 60), stopAt("fast", 60, 10, 0, 60),
        stopAt("east", 100, 10, 90, 10) };
    // With a radius of 10 each stop holds one fix, of index 3, 4 and 5. The first is slow, so the
    // bearing 0 suits its course; the second takes the logger's 90 and is blocked; the third wants
    // 90 and is announced.
    const cDriveResult result = cDriveModel::evaluate(stops, read.fixes);
    QCOMPARE(result.stops.at(0).result, cStopOutcome::Announced);
    QVERIFY(std::fabs(result.stops.at(0).heading) < 1e-6);
    QCOMPARE(result.stops.at(1).result, cStopOutcome::BlockedByCourse);
    QCOMPARE(result.stops.at(2).result, cStopOutcome::Announced);

    // The same from a receiver's RMC sentences: 19.4 knots with a course
    // east, then 1 knot (0.51 m/s), at which the bearing north counts.
    QByteArray log;
    for (int i = 0; i < 6; ++i) {
        const double lat = northOf(-100 + 40 * i);
        // NMEA writes latitude as whole degrees followed by minutes; the 55 stands in the format
        // below and this is the rest, padded to seven characters. Every sentence has the same
        // longitude, so the bearing between fixes stays north.
        const double minutes = (lat - 55) * 60;
        log += sentence(QStringLiteral("GPRMC,0800%1,A,55%2,N,03737.2000,E,%3,90.0,140524,,")
                            .arg(i * 4, 2, 10, QLatin1Char('0'))
                            .arg(minutes, 7, 'f', 4, QLatin1Char('0'))
                            .arg(i == 3 ? QStringLiteral("1.0") : QStringLiteral("19.4"))
                            .toLatin1());
    }
    const Read rmc = readText(log, QStringLiteral("course.nmea"));
    QVERIFY2(rmc.summary.ok, qPrintable(rmc.summary.error));
    QCOMPARE(int(rmc.fixes.size()), 6);
    const cDriveResult fromRmc = cDriveModel::evaluate(stops, rmc.fixes);
    QCOMPARE(fromRmc.stops.at(0).result, cStopOutcome::Announced);
    QVERIFY2(std::fabs(fromRmc.stops.at(0).heading) < 0.01, qPrintable(QString::number(fromRmc.stops.at(0).heading)));
    QCOMPARE(fromRmc.stops.at(1).result, cStopOutcome::BlockedByCourse);
    QCOMPARE(fromRmc.stops.at(1).headingsText(), QStringLiteral("90°"));
    QCOMPARE(fromRmc.stops.at(2).result, cStopOutcome::Announced);
    QCOMPARE(fromRmc.stops.at(2).heading, 90.0);
    QCOMPARE(result.stops.at(1).headingsText(), QStringLiteral("90°"));
    QCOMPARE(result.stops.at(2).heading, 90.0);
}

void tst_Drive::nmeaAcrossMidnight()
{
    // 23:59:50 to 00:00:29 at 10 m/s north, RMC, GGA, GSA and GSV each
    // second; at 5 s a fix the receiver marks invalid in both sentences, at
    // 12 s an RMC with a wrong checksum, at 25 s one cut short, whose GGA
    // then stands in; at 20 s the talker is GN.
    const Read read = readFile(fixture(QStringLiteral("across-midnight.nmea")));
    QVERIFY2(read.summary.ok, qPrintable(read.summary.error));
    // Forty seconds less the one marked invalid give 39 fixes. That second counts twice as
    // invalid, once for each sentence, while the two spoilt RMC lines lose no fix because a GGA
    // covers their second.
    QCOMPARE(read.summary.fixes, qint64(39));
    QCOMPARE(read.summary.invalid, qint64(2));
    QCOMPARE(read.summary.broken, qint64(2));
    QCOMPARE(read.summary.skipped(), qint64(4));
    QCOMPARE(int(read.fixes.size()), 39);
    // 23:59:50 is second 86390 of the day. Times run on past 86400 after midnight instead of
    // starting again, so the last fix is at 86429 and differences stay right.
    QCOMPARE(read.fixes.front().time, 86390.0);
    for (size_t i = 1; i < read.fixes.size(); ++i) {
        // Second 5 gave no fix, so from index 5 on the index lags one behind the second.
        const int second = int(i) + (i >= 5 ? 1 : 0);
        QCOMPARE(read.fixes.at(i).time - read.fixes.front().time, double(second));
        QVERIFY2(
            std::fabs(sphereDistance(kLon, northOf(-100 + 10 * second), read.fixes.at(i).lon, read.fixes.at(i).lat))
                < 0.2,
            qPrintable(QString::number(i)));
        // RMC fixes carry speed and course; the GGA at 12 s and 25 s none.
        QCOMPARE(read.fixes.at(i).hasSpeed(), second != 12 && second != 25);
        if (read.fixes.at(i).hasSpeed())
            QVERIFY(std::fabs(read.fixes.at(i).speed - 10.0) < 0.01);
    }
    // Stops at 0, 100 and 200 m along the street, passed after midnight.
    const cDriveResult result = cDriveModel::evaluate(
        { stopAt("1", 0, 25, 0), stopAt("2", 100, 25, 0), stopAt("3", 200, 25, 0) }, read.fixes);
    QVERIFY(result.clean());
    // Announcement times count from the drive's first fix, not from midnight. Position at second s
    // is 10s - 100 m, so the zone from -25 m is entered at -20 m in second 8.
    QCOMPARE(result.stops.at(0).firstAnnounced, 8.0);
    QCOMPARE(result.stops.at(1).firstAnnounced, 18.0);
    QCOMPARE(result.stops.at(2).firstAnnounced, 28.0);
}

void tst_Drive::nmeaSentences_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("fixes");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("broken");
    QTest::addColumn<QString>("error");
    const QByteArray rmc1 = sentence("GPRMC,120000,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,");
    const QByteArray rmc2 = sentence("GLRMC,120001,A,5545.0100,N,03737.2000,E,10.0,48.0,140524,,");
    // The last four characters are the two checksum digits and the line end, so only the digits
    // change case. The course of 48.0 gives the sum 0A, which has a letter to change and a leading
    // zero.
    QTest::newRow("checksums in either case, talkers GP and GL")
        << (rmc1 + rmc2.left(rmc2.size() - 4) + rmc2.mid(rmc2.size() - 4).toLower()) << 2 << 0 << 0 << QString();
    QTest::newRow("without checksums") << QByteArray("$GNRMC,120000,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,\n"
                                                     "$GNRMC,120001,A,5545.0100,N,03737.2000,E,10.0,45.0,140524,,\n")
                                       << 2 << 0 << 0 << QString();
    // The field after the longitude is the fix quality: 1 and 2 count as fixes, 0 as an invalid
    // one.
    QTest::newRow("GGA alone") << QByteArray("$GPGGA,120000,5545.0000,N,03737.2000,E,1,08,0.9,150.0,M,14.0,M,,\n"
                                             "$GPGGA,120001,5545.0100,N,03737.2000,E,2,08,0.9,150.0,M,14.0,M,,\n"
                                             "$GPGGA,120002,,,,,0,00,,,M,,M,,\n")
                               << 2 << 1 << 0 << QString();
    // A GGA and an RMC of the same second make one fix between them, so four sentences give two.
    QTest::newRow("GGA before and after its RMC")
        << QByteArray("$GPGGA,120000,5545.0000,N,03737.2000,E,1,08,0.9,150.0,M,14.0,M,,\n" + rmc1
               + "$GPGGA,120001,5545.0100,N,03737.2000,E,1,08,0.9,150.0,M,14.0,M,,\n" + rmc2)
        << 2 << 0 << 0 << QString();
    // Six lines count as broken: plain text, a letter in the time, 99 minutes, an unknown
    // hemisphere, a digit added after the checksum was computed, and an overlong line. Empty lines
    // do not count, and the broken lines at 12:00:01 do not keep rmc2 from giving that second's
    // fix.
    QTest::newRow("broken lines") << (rmc1
        + "garbage\n$GPRMC,12000x,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,\n"
          "$GPRMC,120001,A,5599.0000,N,03737.2000,E,10.0,45.0,140524,,\n"
          "$GPRMC,120001,A,5545.0100,Q,03737.2000,E,10.0,45.0,140524,,\n"
        + QByteArray(sentence("GPRMC,120001,A,5545.0100,N,03737.2000,E,10.0,45.0,140524,,")).replace('*', "0*")
        + QByteArray(600, 'x') + "\n" + rmc2 + "\n\n")
                                  << 2 << 0 << 6 << QString();
    // One second back is not taken for a midnight crossing; the earlier sentence is counted as
    // broken and gives no fix.
    QTest::newRow("a time that goes back within the day") << (rmc2 + rmc1) << 1 << 0 << 1 << QString();
    QTest::newRow("only invalid fixes") << (sentence("GPRMC,120000,V,,,,,,,140524,,,N")
        + sentence("GPGGA,120000,,,,,0,00,,,M,,M,,")
        + "noise\n") << 0 << 2 << 1 << "log.nmea: the log holds only invalid fixes (2 invalid, 1 broken lines)";
    QTest::newRow("no fix at all") << QByteArray("hello\nworld\n") << 0 << 0 << 2
                                   << "log.nmea: the log holds no fix (no RMC or GGA sentence; 2 broken lines)";
}

void tst_Drive::nmeaSentences()
{
    QFETCH(QByteArray, log);
    QFETCH(int, fixes);
    QFETCH(int, invalid);
    QFETCH(int, broken);
    QFETCH(QString, error);
    const Read read = readText(log, QStringLiteral("log.nmea"));
    QCOMPARE(read.summary.error, error);
    QCOMPARE(read.summary.ok, error.isEmpty());
    QCOMPARE(int(read.fixes.size()), fixes);
    QCOMPARE(read.summary.fixes, qint64(fixes));
    QCOMPARE(read.summary.invalid, qint64(invalid));
    QCOMPARE(read.summary.broken, qint64(broken));
    if (fixes > 0) {
        // The tolerance covers the row that starts with rmc2, whose latitude is 0.01 minutes, or
        // about 0.00017°, further north.
        QVERIFY(std::fabs(read.fixes.front().lat - 55.75) < 0.001);
        QCOMPARE(read.fixes.front().lon, 37.62);
    }
}

void tst_Drive::gpxTracks()
{
    // Two segments of ten points, 20 m and 2 s apart, with elevation and an
    // extension's speed, which is not the receiver's.
    const Read read = readFile(fixture(QStringLiteral("track-1.1.gpx")));
    QVERIFY2(read.summary.ok, qPrintable(read.summary.error));
    QCOMPARE(int(read.fixes.size()), 20);
    for (size_t i = 0; i < read.fixes.size(); ++i) {
        // The time and position run evenly through all twenty points, so the break between the
        // segments must neither drop nor repeat one.
        QCOMPARE(read.fixes.at(i).time - read.fixes.front().time, 2.0 * double(i));
        QVERIFY(std::fabs(read.fixes.at(i).lat - northOf(-100 + 20 * double(i))) < 1e-7);
        QVERIFY(!read.fixes.at(i).hasSpeed());
        QVERIFY(!read.fixes.at(i).hasCourse());
    }
    // GPX times carry a date and come out as seconds since the epoch in UTC, whereas the NMEA log
    // above starts from the second of the day.
    QCOMPARE(read.fixes.front().time, double(QDateTime(QDate(2024, 5, 14), QTime(8, 0), Qt::UTC).toSecsSinceEpoch()));
}

void tst_Drive::gpxWithoutTime()
{
    // Route points 50 m apart, driven at 10 m/s.
    const Read read = readFile(fixture(QStringLiteral("route-untimed.gpx")), 10);
    QVERIFY2(read.summary.ok, qPrintable(read.summary.error));
    QCOMPARE(int(read.fixes.size()), 5);
    for (size_t i = 0; i < read.fixes.size(); ++i)
        QVERIFY(std::fabs(read.fixes.at(i).time - 5.0 * double(i)) < 1e-3);
    const cDriveResult result = cDriveModel::evaluate({ stopAt("1", 0, 10), stopAt("2", 100, 10) }, read.fixes);
    // The points lie at -100, -50, 0, 50 and 100 m, so the times made from the speed are 0, 5, 10,
    // 15 and 20 s and the two stops are met at 10 and 20.
    QVERIFY(std::fabs(result.stops.at(0).firstAnnounced - 10) < 1e-3);
    QVERIFY(std::fabs(result.stops.at(1).firstAnnounced - 20) < 1e-3);

    const Read refused = readFile(fixture(QStringLiteral("route-untimed.gpx")));
    QVERIFY(!refused.summary.ok);
    QCOMPARE(refused.summary.error,
        QStringLiteral("route-untimed.gpx, line 4: route points have no time; give a speed to drive them at"));
}

void tst_Drive::gpxFaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray head
        = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    const QByteArray point = "<trkpt lat=\"55.75\" lon=\"37.62\"><time>2024-05-14T08:00:00Z</time></trkpt>\n";
    QTest::newRow("unclosed element") << (head + "<trk><trkseg>\n" + point + "</trk>\n</gpx>\n")
                                      << "drive.gpx, line 5: Opening and ending tag mismatch.";
    // The root element is checked as soon as it is met, so this is reported before the mismatched
    // tags further on.
    QTest::newRow("not XML") << QByteArray("<html><body>oops</html>")
                             << "drive.gpx, line 1: this is not a GPX file (its root element is <html>)";
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<kml/>\n")
                                  << "drive.gpx, line 2: this is not a GPX file (its root element is <kml>)";
    QTest::newRow("latitude out of range")
        << (head + "<trk><trkseg>\n<trkpt lat=\"95\" lon=\"37\"/>\n</trkseg></trk></gpx>\n")
        << "drive.gpx, line 4: the point has no valid lat and lon";
    QTest::newRow("no longitude") << (head + "<trk><trkseg>\n<trkpt lat=\"55\"/>\n</trkseg></trk></gpx>\n")
                                  << "drive.gpx, line 4: the point has no valid lat and lon";
    QTest::newRow("a time that is none") << (head
        + "<trk><trkseg>\n<trkpt lat=\"55\" lon=\"37\">\n<time>yesterday</time></trkpt>\n</trkseg></trk></gpx>\n")
                                         << "drive.gpx, line 5: the time \"yesterday\" is not an ISO 8601 time";
    QTest::newRow("a track point without time")
        << (head + "<trk><trkseg>\n" + point + "<trkpt lat=\"55.751\" lon=\"37.62\"/>\n</trkseg></trk></gpx>\n")
        << "drive.gpx, line 5: the track point has no time; give a speed for points without time";
    // The lack of points is known only once the whole file is read, so this message names no line.
    QTest::newRow("no point") << (head + "<trk><trkseg></trkseg></trk></gpx>\n")
                              << "drive.gpx: the file holds no track or route point";
    // The entity points at a fixture file that exists, so the empty time in the message shows that
    // its content was not read in.
    QTest::newRow("an external entity") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY secret SYSTEM \"file://" STCR_FIXTURES
        "/drive/track-1.0.gpx\">]>\n"
        "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
        "<trkpt lat=\"55.75\" lon=\"37.62\"><time>&secret;</time></trkpt>\n</trkseg></trk></gpx>\n")
                                        << "drive.gpx, line 5: the time \"\" is not an ISO 8601 time";
}

void tst_Drive::gpxFaults()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const Read read = readText(text);
    QCOMPARE(read.summary.error, error);
    QVERIFY(!read.summary.ok);
}

void tst_Drive::readingCancelled()
{
    // Over a megabyte of log, so that progress is asked at least once.
    QByteArray log;
    // The shift binds tighter than the comparison, so the log grows to 3 MiB. At 60 bytes a line
    // that is about 52,400 lines, fewer than 86,000, so the times keep rising and never start
    // again.
    for (int i = 0; log.size() < 3 << 20; ++i)
        log += QStringLiteral("$GPRMC,%1,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,\n")
                   .arg(QTime(0, 0).addSecs(i % 86000).toString(QStringLiteral("HHmmss")))
                   .toLatin1();
    QBuffer buffer(&log);
    buffer.open(QIODevice::ReadOnly);
    int asked = 0;
    qint64 fixes = 0;
    const cDriveReader::Summary summary = cDriveReader::readNmea(
        buffer, QStringLiteral("big.nmea"), [&](const cFix &) { ++fixes; },
        [&](qint64 done, qint64 total) {
            ++asked;
            // Returning false cancels. It does so only if the progress made and the total are
            // plausible; wrong arguments would let the reading go on and fail the checks below.
            return !(done > 0 && total == log.size());
        });
    QCOMPARE(asked, 1);
    QVERIFY(summary.cancelled);
    QVERIFY(!summary.ok);
    // Fixes delivered before the cancellation stay delivered, but the rest of the log must not be
    // read.
    QVERIFY(fixes > 0 && fixes < log.count('\n'));
}

void tst_Drive::nmeaBlocksAsLines()
{
    // A file is read in blocks on several threads: whatever the blocks'
    // size and the number of threads, the same fixes as line by line.
    QTemporaryDir dir;
    QList<QByteArray> logs;
    QFile fixtureLog(fixture(QStringLiteral("across-midnight.nmea")));
    QVERIFY(fixtureLog.open(QIODevice::ReadOnly));
    logs << fixtureLog.readAll() << QByteArray() << QByteArray("\n");
    // A sentence padded with the spaces that a line may end in, to the
    // longest line read and a byte past it, with and without its line end.
    const QByteArray rmc = sentence("GPRMC,120000,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,").trimmed();
    for (const int length : { 510, 511, 512 }) {
        logs << rmc.leftJustified(length, ' ') << (rmc.leftJustified(length, ' ') + "\n" + rmc + "\n");
        logs << (rmc + "\n" + rmc.leftJustified(length, ' ')) << (rmc + "\n" + rmc.leftJustified(length, ' ') + "\n");
    }
    for (quint32 seed = 1; seed <= 40; ++seed)
        logs << mutatedLog(seed, 20 + int(seed) * 7);
    for (int i = 0; i < logs.size(); ++i) {
        QBuffer buffer(&logs[i]);
        buffer.open(QIODevice::ReadOnly);
        Read lines;
        lines.summary = cDriveReader::readNmea(
            buffer, QStringLiteral("log.nmea"), [&](const cFix &fix) { lines.fixes.push_back(fix); });
        const QString path = dir.filePath(QStringLiteral("log-%1.nmea").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(logs.at(i)) == logs.at(i).size());
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const int threads : { 0, 1, 3 }) {
            for (const qint64 blockBytes : { 1, 7, 64, 100, 511, 512, 4096 }) {
                // Blocks of a few bytes, each handed from thread to thread, take long.
                if (threads > 0 && blockBytes < 64)
                    continue;
                Read blocks;
                blocks.summary = cDriveReader::readNmeaFile(
                    file, QStringLiteral("log.nmea"), [&](const cFix &fix) { blocks.fixes.push_back(fix); }, {},
                    threads, blockBytes);
                compareReads(blocks, lines,
                    QStringLiteral("log %1, %2 threads, blocks of %3 bytes").arg(i).arg(threads).arg(blockBytes));
            }
        }
    }
}

void tst_Drive::nmeaBlocksCancelled()
{
    // Progress is told from the reading thread as the blocks are handed on,
    // and Cancel stops the threads with the fixes so far.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.nmea"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (quint32 seed = 1; file.size() < 3 << 20; ++seed)
        file.write(mutatedLog(seed, 1000) + "\n");
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    int asked = 0;
    qint64 fixes = 0;
    const cDriveReader::Summary summary = cDriveReader::readNmeaFile(
        file, QStringLiteral("big.nmea"), [&](const cFix &) { ++fixes; },
        [&](qint64 done, qint64 total) {
            ++asked;
            return !(done > 0 && total == file.size());
        },
        4, 4096);
    QCOMPARE(asked, 1);
    QVERIFY(summary.cancelled);
    QVERIFY(!summary.ok);
    QVERIFY(fixes > 0);
}

void tst_Drive::modelAgainstEveryStop()
{
    // The model measures a fix only against the stops near it; measured
    // against every stop of the branch at every fix, the results are the
    // same: visits, announcements, headings seen and the closest approach.
    QRandomGenerator random(7);
    for (int round = 0; round < 30; ++round) {
        QList<cStop> stops;
        const int count = 1 + int(random.bounded(40));
        for (int i = 0; i < count; ++i) {
            const int course = random.bounded(3) ? int(random.bounded(360)) : -1;
            stops << stopAt(QString::number(i), random.bounded(4000.0) - 500, 5 + int(random.bounded(80)), course,
                int(random.bounded(181)), random.bounded(600.0) - 300);
        }
        if (round % 5 == 0)
            stops[0].lat = stops[0].lon = qQNaN();
        // A walk about the street, now with the receiver's course, now
        // without, at times standing still.
        std::vector<cFix> fixes;
        double north = 0, east = 0, heading = 0;
        for (int i = 0; i < 600; ++i) {
            heading += random.bounded(60.0) - 30;
            const double step = random.bounded(10) == 0 ? 0 : random.bounded(40.0);
            north += step * std::cos(qDegreesToRadians(heading));
            east += step * std::sin(qDegreesToRadians(heading));
            cFix fix;
            fix.time = i;
            fix.lat = northOf(north);
            fix.lon = eastOf(east);
            if (random.bounded(2)) {
                fix.speed = step;
                fix.course = std::fmod(heading + 720, 360);
            }
            fixes.push_back(fix);
        }
        cDriveModel model(stops);
        cHeadingTracker headings;
        struct Expected
        {
            bool inside = false;
            bool announcedInVisit = false;
            int visitLength = 0;
            cStopOutcome outcome;
        };
        std::vector<Expected> expected(size_t(stops.size()));
        for (const cFix &fix : fixes) {
            QList<int> announced;
            model.add(fix, &announced);
            const double h = headings.next(fix);
            QList<int> expectedAnnounced;
            for (int s = 0; s < stops.size(); ++s) {
                const cStop &stop = stops.at(s);
                Expected &e = expected[size_t(s)];
                // A stop without a latitude is never reached.
                const double distance
                    = std::isnan(stop.lat) ? qQNaN() : sphereDistance(stop.lon, stop.lat, fix.lon, fix.lat);
                if (distance < e.outcome.closest)
                    e.outcome.closest = distance;
                if (!(distance <= stop.radius)) {
                    if (e.inside && e.announcedInVisit && e.visitLength == 1)
                        e.outcome.fragile = true;
                    e.inside = e.announcedInVisit = false;
                    e.visitLength = 0;
                } else {
                    e.outcome.visits += e.inside ? 0 : 1;
                    e.inside = true;
                    ++e.visitLength;
                    ++e.outcome.fixesInside;
                    if (std::isnan(h))
                        e.outcome.insideWithoutHeading = true;
                    else
                        e.outcome.headingsSeen.set(size_t(std::lround(h) % 360));
                    if (!e.announcedInVisit
                        && (!stop.has_course
                            || (!std::isnan(h) && headingInSector(h, stop.course_value, stop.course_diff)))) {
                        e.announcedInVisit = true;
                        ++e.outcome.announcements;
                        e.outcome.announcedAt << fix.time;
                        expectedAnnounced << s;
                    }
                }
                QCOMPARE(model.inside(s), e.inside);
            }
            QCOMPARE(announced, expectedAnnounced);
        }
        const cDriveResult result = model.result();
        for (int s = 0; s < stops.size(); ++s) {
            const cStopOutcome &got = result.stops.at(s);
            const cStopOutcome &want = expected[size_t(s)].outcome;
            QCOMPARE(got.visits, want.visits);
            QCOMPARE(got.fixesInside, want.fixesInside);
            QCOMPARE(got.announcements, want.announcements);
            QCOMPARE(got.announcedAt, want.announcedAt);
            QCOMPARE(got.headingsSeen, want.headingsSeen);
            QCOMPARE(got.insideWithoutHeading, want.insideWithoutHeading);
            // A visit still going on ends with the drive.
            const Expected &last = expected[size_t(s)];
            QCOMPARE(got.fragile, want.fragile || (last.inside && last.announcedInVisit && last.visitLength == 1));
            if (std::isinf(want.closest))
                QVERIFY(std::isinf(got.closest));
            else
                QCOMPARE(got.closest, want.closest);
        }
    }
}

void tst_Drive::simulation()
{
    // Four stops 300 m apart, at 36 km/h with a 10 s dwell.
    QList<cStop> stops { stopAt("1", 0), stopAt("2", 300), stopAt("unplaced", 0), stopAt("3", 600), stopAt("4", 900) };
    // A stop at 0, 0 counts as not placed on the map. The simulation leaves it out and drives from
    // the stop before it straight to the next, and the evaluation finds it missed.
    stops[2].lon = 0;
    stops[2].lat = 0;
    cDriveSimulation simulation;
    simulation.speedKmh = 36;
    simulation.dwell = 10;
    std::vector<cFix> fixes;
    QString error;
    QVERIFY(simulation.run(
        stops, [&](const cFix &fix) { fixes.push_back(fix); }, &error));
    // 3 legs of 30 s, 4 dwells of 10 s, a fix a second.
    QCOMPARE(int(fixes.size()), 131);
    QCOMPARE(fixes.back().time, 130.0);
    // Second 5 falls in the dwell at the first stop, which lasts to second 10; second 15 is on the
    // first leg.
    QCOMPARE(fixes.at(5).speed, 0.0);
    QVERIFY(fixes.at(15).speed - 10 < 1e-9);
    QVERIFY(std::fabs(fixes.at(15).course) < 1e-6);
    QVERIFY(sphereDistance(fixes.back().lon, fixes.back().lat, stops.at(4).lon, stops.at(4).lat) < 0.01);
    const cDriveResult result = cDriveModel::evaluate(stops, fixes);
    QCOMPARE(cStopOutcome::resultCode(result.stops.at(2).result), QStringLiteral("missed"));
    for (int i : { 0, 1, 3, 4 })
        QCOMPARE(result.stops.at(i).announcements, 1);
    // After the 10 s dwell the drive needs 26.5 s to reach the zone, 265 m on; the first whole
    // second inside is 27 s after leaving.
    QCOMPARE(result.stops.at(1).firstAnnounced, 10 + 27.0);

    // Noise: the same seed, the same drive; another seed, another.
    simulation.noise = 5;
    simulation.seed = 7;
    // Runs the shared simulation with its current noise and changes only the seed. Passing a null
    // error pointer is allowed.
    auto noisy = [&](quint32 seed) {
        std::vector<cFix> drive;
        simulation.seed = seed;
        simulation.run(
            stops, [&](const cFix &fix) { drive.push_back(fix); }, nullptr);
        return drive;
    };
    const std::vector<cFix> a = noisy(7), b = noisy(7), c = noisy(8);
    // Noise moves the positions but not the number of fixes, so each noisy fix can be compared
    // below with the noiseless one of the same index.
    QCOMPARE(a.size(), fixes.size());
    double spread = 0;
    bool same = true, differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        same = same && a[i].lat == b[i].lat && a[i].lon == b[i].lon;
        differs = differs || a[i].lat != c[i].lat;
        // Sums the squared distances, as the root of their mean should be near √(5² + 5²), about
        // 7.07 m.
        spread += std::pow(sphereDistance(a[i].lon, a[i].lat, fixes[i].lon, fixes[i].lat), 2);
    }
    QVERIFY(same);
    QVERIFY(differs);
    // Two directions of 5 m each: some 7 m from the line on average.
    const double rms = std::sqrt(spread / double(a.size()));
    QVERIFY2(rms > 5 && rms < 10, qPrintable(QString::number(rms)));

    // A period of 4 s without dwell: the drive still ends at the last centre.
    simulation.noise = 0;
    simulation.dwell = 0;
    simulation.period = 4;
    // The callback appends, so the fixes of the noiseless drive above have to go first.
    fixes.clear();
    QVERIFY(simulation.run(
        stops, [&](const cFix &fix) { fixes.push_back(fix); }, nullptr));
    // The legs take 90 s, which 4 does not divide: fixes at 0, 4 and so on to 88 make 23, and one
    // more at 90 marks the end, only 2 s after the one before.
    QCOMPARE(int(fixes.size()), 24);
    QCOMPARE(fixes.back().time, 90.0);
    QCOMPARE(fixes.at(fixes.size() - 2).time, 88.0);
}

void tst_Drive::simulationRefused()
{
    cDriveSimulation simulation;
    QString error;
    auto none = [](const cFix &) {};
    QVERIFY(!simulation.run({ stopAt("1", 0) }, none, &error));
    QCOMPARE(error, QStringLiteral("A drive needs at least two stops of the branch on the map."));
    simulation.speedKmh = 0;
    QVERIFY(!simulation.run({ stopAt("1", 0), stopAt("2", 100) }, none, &error));
    QCOMPARE(error, QStringLiteral("The speed must lie within 0..1000 km/h, above 0."));
    // The speed is put back in range so that the period is the only bad value left.
    simulation.speedKmh = 30;
    simulation.period = 0;
    QVERIFY(!simulation.run({ stopAt("1", 0), stopAt("2", 100) }, none, &error));
    QCOMPARE(error, QStringLiteral("The period must lie within 0..3600 s, above 0."));
}

// Makes a main function with a QCoreApplication, so the test runs without a display. The moc file
// has to be included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_Drive)
#include "tst_drive.moc"
