#pragma once

// The distance in metres between two points given in decimal degrees (x the
// longitude, y the latitude), along the surface of a sphere of the Earth's
// mean radius. The device compares a vehicle's position with a stop's zone
// no more precisely than that.
double sphereDistance(double lon1, double lat1, double lon2, double lat2);
