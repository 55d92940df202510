#pragma once

namespace commands {

// From now on an interrupt (Ctrl+C) or SIGTERM ends every command at once,
// whatever it is busy with (reading a large file, building a project's text,
// writing), and nothing half written stays behind: the temporary files of
// the writes under way are removed first, so every destination keeps its old
// file. A command that stops its own work on a signal (the export's
// conversion) puts its handler in place while it runs.
void endPromptlyOnSignals();

} // namespace commands
