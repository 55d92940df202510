#pragma once

#include <QString>

// Where the map keeps the tiles it fetched between runs.
namespace tilecache {

// "stcr_map_cache" in the temporary folder, made private to this user; a
// folder of this user's own beside it when that name is taken by something
// else; empty, for tiles kept in memory only, when both are taken.
QString folder();

} // namespace tilecache
