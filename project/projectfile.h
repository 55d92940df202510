#pragma once

#include "records.h"

struct lua_State;

// The project file: Lua text that assigns the project table to the global
// `project`, its routes in the project form of the route script.
QString projectToLua(const cProject &project);

// Reads the project table on top of the stack into a project that has just
// been reset; false at a null identifier, a bad version, no routes table or
// the first route that fails, keeping what was read up to there.
bool projectFromLua(cProject &project, lua_State *L);
