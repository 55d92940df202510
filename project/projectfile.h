#pragma once

#include "records.h"

struct lua_State;

// The project file: Lua text that assigns the project table to the global
// `project`, its routes in the project form of the route script.
//
// Lua compiles a text into one function, which holds at most 2^18 constants
// (some 40,000 stops). With `routeFunctions`, each route's table is built by
// a function of its own, "(function() return {...} end)()", so that each
// route brings its own constants: the same table, from a text that a
// project of any number of routes can be written in. Only a project past
// the limit is written so.
QString projectToLua(const cProject &project, bool routeFunctions = false);

// Reads the project table on top of the stack into a project that has just
// been reset; false at a null identifier, a bad version, no routes table or
// the first route that fails, keeping what was read up to there.
bool projectFromLua(cProject &project, lua_State *L);
