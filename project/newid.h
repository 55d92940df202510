#pragma once

#include <QUuid>

// A new random identifier (a version-4 UUID, as QUuid::createUuid() makes
// one) from a fast generator of the thread's own, seeded from the system's
// random source once per thread. An import of a large route makes hundreds
// of thousands of them, where reading the system's source for each would
// take longer than the rest of the import.
QUuid newId();
