#pragma once

#include "records.h"

#include <QJsonObject>

// The project as JSON, keyed by the records' field names, for scripts that
// read route data without a Lua interpreter.
QJsonObject projectToJson(const cProject &project);
