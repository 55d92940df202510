#include "spheredistance.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

cSpherePoint cSpherePoint::fromDegrees(double lon, double lat)
{
    cSpherePoint point;
    point.lon = lon;
    point.phi = qDegreesToRadians(lat);
    point.cosPhi = std::cos(point.phi);
    return point;
}

double sphereDistance(const cSpherePoint &a, const cSpherePoint &b)
{
    const double sinHalfPhi = std::sin((b.phi - a.phi) / 2);
    const double sinHalfLambda = std::sin(qDegreesToRadians(b.lon - a.lon) / 2);
    // The haversine form stays exact for the short distances between stops.
    const double h = sinHalfPhi * sinHalfPhi + a.cosPhi * b.cosPhi * sinHalfLambda * sinHalfLambda;
    // Rounding can lift h slightly above 1 for opposite points, where asin() would give NaN.
    return 2 * kSphereRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

bool sphereDistanceBounds(const cSpherePoint &a, const cSpherePoint &b, double &low, double &high)
{
    // With x = the half differences of latitude and longitude (in radians),
    // x - x^3/6 <= sin x <= x, and y <= asin y <= y / sqrt(1 - y^2); the
    // cosine of b's latitude lies within that of a's plus or minus the
    // difference of the latitudes. For differences of at most 1e-3 that
    // holds the haversine within a few parts in a million of its value,
    // and a part in a billion more covers the rounding of both ways.
    constexpr double kLargest = 1e-3;
    constexpr double kRounding = 1e-9;
    const double halfPhi = std::fabs(b.phi - a.phi) / 2;
    const double halfLambda = std::fabs(qDegreesToRadians(b.lon - a.lon) / 2);
    if (!(halfPhi <= kLargest) || !(halfLambda <= kLargest) || !(a.cosPhi >= 0.01))
        return false;
    const double largest = std::max(halfPhi, halfLambda);
    const double phi2 = halfPhi * halfPhi;
    const double lambda2 = halfLambda * halfLambda;
    const double cosLow = a.cosPhi * std::max(0.0, a.cosPhi - 2 * halfPhi);
    const double cosHigh = a.cosPhi * (a.cosPhi + 2 * halfPhi);
    const double shrink = 1 - largest * largest / 6;
    low = 2 * kSphereRadius * shrink * std::sqrt(phi2 + cosLow * lambda2) * (1 - kRounding);
    const double y2 = phi2 + cosHigh * lambda2;
    high = 2 * kSphereRadius * std::sqrt(y2) * (1 + y2) * (1 + kRounding);
    return true;
}

double sphereDistance(double lon1, double lat1, double lon2, double lat2)
{
    return sphereDistance(cSpherePoint::fromDegrees(lon1, lat1), cSpherePoint::fromDegrees(lon2, lat2));
}

double sphereBearing(double lon1, double lat1, double lon2, double lat2)
{
    const double phi1 = qDegreesToRadians(lat1);
    const double phi2 = qDegreesToRadians(lat2);
    const double lambda = qDegreesToRadians(lon2 - lon1);
    const double y = std::sin(lambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(lambda);
    // atan2() gives -180 to 180, so -90 becomes 270, while 90 becomes 450 and then 90 again.
    const double bearing = std::fmod(qRadiansToDegrees(std::atan2(y, x)) + 360.0, 360.0);
    return bearing >= 360.0 ? 0.0 : bearing;
}

double angleDifference(double a, double b)
{
    // For 350 and 10 this is 340, folded to 20 below.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

cCourseSector courseSector(int course, int deviation)
{
    const double half = deviation * 0.5;
    return { course - half, course + half };
}

bool headingInSector(double heading, int course, int deviation)
{
    // A heading exactly on the edge counts as inside.
    return angleDifference(heading, course) <= deviation * 0.5;
}
