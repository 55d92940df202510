#pragma once

#include "records.h"

#include <QString>

#include <functional>

// The small project that the demo programs show: "Route 5: Station -
// Harbour" with four stops in its direct branch (the second one a key stop
// with a course and an additional text) and one in the reverse branch, and
// "Route 12: Ring" without stops. Its sound files lie in `sounds`, each made
// by `makeSound` (given the file's path).
QList<cRoute> demoRoutes(const QString &sounds, const std::function<void(const QString &)> &makeSound);
