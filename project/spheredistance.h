#pragma once

// The distance in metres between two points given in decimal degrees (x the
// longitude, y the latitude), along the surface of a sphere of the Earth's
// mean radius. The device compares a vehicle's position with a stop's zone
// no more precisely than that.
double sphereDistance(double lon1, double lat1, double lon2, double lat2);

// A point with what every distance from it needs worked out once, for
// measuring many distances from the same points.
struct cSpherePoint
{
    double lon = 0;
    // The latitude in radians and its cosine.
    double phi = 0;
    double cosPhi = 1;
    static cSpherePoint fromDegrees(double lon, double lat);
};
double sphereDistance(const cSpherePoint &a, const cSpherePoint &b);
// Bounds of sphereDistance(a, b), the value it returns, without its sines:
// low <= sphereDistance(a, b) <= high, within a thousandth of it. Only for
// points less than some 6 km apart away from the poles; false elsewhere.
// `b` needs no cosine.
bool sphereDistanceBounds(const cSpherePoint &a, const cSpherePoint &b, double &low, double &high);
// The Earth's mean radius (IUGG) in metres, the sphere of sphereDistance().
constexpr double kSphereRadius = 6371008.8;

// The compass bearing in degrees (0 north, 90 east, within 0..360) in which
// the great circle from the first point to the second leaves the first.
double sphereBearing(double lon1, double lat1, double lon2, double lat2);

// The angle between two compass bearings, within 0..180 degrees.
double angleDifference(double a, double b);

// The headings in which a stop with a course triggers: `deviation` degrees
// wide, half of it on either side of `course`; from `from` clockwise to `to`.
// The map draws this sector and the drive test checks a heading against it.
struct cCourseSector
{
    double from;
    double to;
};
cCourseSector courseSector(int course, int deviation);
// Whether `heading` lies within the sector of `course` and `deviation`: its
// difference from the course is at most half the deviation.
bool headingInSector(double heading, int course, int deviation);
