#include "spheredistance.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

double sphereDistance(double lon1, double lat1, double lon2, double lat2)
{
    // Mean radius of the Earth (IUGG).
    const double radius = 6371008.8;
    const double phi1 = qDegreesToRadians(lat1);
    const double phi2 = qDegreesToRadians(lat2);
    const double sinHalfPhi = std::sin((phi2 - phi1) / 2);
    const double sinHalfLambda = std::sin(qDegreesToRadians(lon2 - lon1) / 2);
    // The haversine form stays exact for the short distances between stops.
    const double h = sinHalfPhi * sinHalfPhi + std::cos(phi1) * std::cos(phi2) * sinHalfLambda * sinHalfLambda;
    return 2 * radius * std::asin(std::sqrt(std::min(1.0, h)));
}
