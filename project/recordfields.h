#pragma once

#include "records.h"

#include <optional>
#include <vector>

// What a reader found under the keys of a record's table, before the record
// is built from it. Both readers of project files and route scripts (the Lua
// interpreter's tables and the program's own form read directly) fill these,
// and one set of rules below turns them into records, so that the two can
// differ only in what they found, never in the defaults, truncations,
// messages and failures.
//
// An empty optional is a key that is missing or holds a value of another
// type; the `has...` flags say whether a key holds a table.

struct cBaseSetFields
{
    std::optional<QString> current;
    std::optional<QString> next;
    std::optional<QString> last;
};

struct cStopFields
{
    // A string under `id`, as an identifier (null when it does not parse).
    std::optional<QUuid> id;
    std::optional<QString> name;
    std::optional<QString> full_name;
    std::optional<bool> is_key_stop;
    std::optional<QString> sound;
    std::optional<QString> other_text;
    bool hasOtherSounds = false;
    // The strings of the table, in its order.
    QStringList other_sounds;
    bool hasZone = false;
    std::optional<double> radius;
    bool hasCenter = false;
    std::optional<double> lon;
    std::optional<double> lat;
    bool hasCourse = false;
    std::optional<double> value;
    std::optional<double> diff;
};

struct cRouteFields
{
    std::optional<QUuid> id;
    std::optional<QString> name;
    std::optional<QString> short_name;
    std::optional<QString> type;
    std::optional<bool> play_sound;
    std::optional<bool> display_text;
    std::optional<cBaseSetFields> base_sound;
    std::optional<cBaseSetFields> base_text;
};

struct cProjectFields
{
    std::optional<QUuid> id;
    std::optional<double> version;
    bool hasRoutes = false;
};

// Each builds its record from what was found; the stop and the route fail
// (false) at a null identifier in the project form, the project at a null
// identifier, a bad version or no routes table. A route's branches are read
// after its own fields (branchFromFields for each, then its stops).
// The project's failure says why in `reason`, in the user's language, when given.
bool projectFromFields(cProject &project, cProjectFields &&fields, QString *reason = nullptr);
bool routeFromFields(cRoute &route, cRouteFields &&fields, bool deviceForm);
void branchFromFields(cBranch &branch, std::optional<QString> &&first, std::optional<QString> &&last);
bool stopFromFields(cStop &stop, cStopFields &&fields, bool deviceForm);
void baseSetFromFields(cBaseSet &set, cBaseSetFields &&fields);

// While one lives, the debug messages of the record rules on its thread are
// kept instead of written, and written only by flush(): a reader that may
// still give up on a file leaves no messages of its own behind. Messages
// that the log does not show are not kept.
class cHeldMessages
{
public:
    cHeldMessages();
    ~cHeldMessages();
    cHeldMessages(const cHeldMessages &) = delete;
    cHeldMessages &operator=(const cHeldMessages &) = delete;

    // Writes the kept messages, in their order, and keeps no more.
    void flush();
    void hold(const char *message) { m_messages.push_back(message); }
    // The innermost one on this thread, or null.
    static cHeldMessages *current();

private:
    cHeldMessages *m_outer;
    std::vector<const char *> m_messages;
};
