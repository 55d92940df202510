#pragma once

#include "ccommandline.h"

// The functions behind the entries of cCommandLine::commands().
namespace commands {

int check(const cCommandLine::cArguments &arguments);
int save(const cCommandLine::cArguments &arguments);
int import(const cCommandLine::cArguments &arguments);
int script(const cCommandLine::cArguments &arguments);
int dump(const cCommandLine::cArguments &arguments);

} // namespace commands
