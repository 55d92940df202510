#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

struct lua_State;
struct lua_Debug;

// A Lua interpreter for one file, with no standard library opened.
//
// Project files and route scripts come from outside, and running them is the
// job, so the work a chunk may do and the memory it may take are bounded. Both
// bounds lie far above what the largest real project needs; a chunk that
// reaches one counts as a chunk that does not run.
class cLuaState
{
public:
    struct Limits
    {
        // Virtual-machine instructions a chunk may execute.
        unsigned long long instructions;
        // Bytes the interpreter may hold at once while a chunk is loaded and run.
        std::size_t memory;
    };

    static Limits defaultLimits();
    // Applies to the states created afterwards (the fuzzer lowers them).
    static void setLimits(const Limits &limits);
    static Limits limits();

    cLuaState();
    ~cLuaState();
    cLuaState(const cLuaState &) = delete;
    cLuaState &operator=(const cLuaState &) = delete;

    lua_State *state() const { return m_L; }

    // Loads `text` with its length and runs it. False when the text is a
    // precompiled chunk, is longer than the memory bound, does not load,
    // fails or reaches a bound; the reason is logged only for the refusals
    // and the bounds, as Lua's own error message is not shown. The text is
    // released once it is compiled, as the run needs only the compiled chunk.
    bool run(QByteArray text, const char *chunkName);

    // Whether `text` would load (compile) here, without running it; Lua's
    // message in `error` when it would not.
    bool compiles(const QByteArray &text, const char *chunkName, QString *error);

    // Pushes the global `name` and returns its Lua type.
    int pushGlobal(const char *name);
    // Pops what pushGlobal() pushed.
    void pop();

    // The most memory the interpreter held at once, in bytes.
    std::size_t peakMemory() const { return m_peak; }

private:
    static void *allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize);
    static void countHook(lua_State *L, lua_Debug *ar);
    static int panic(lua_State *L);

    lua_State *m_L = nullptr;
    Limits m_limits;
    // Reading the tables after the run must not raise a Lua error, which
    // would end the program outside a protected call, so the memory bound
    // holds only while a chunk is loaded and run.
    bool m_bounded = false;
    std::size_t m_used = 0;
    std::size_t m_peak = 0;
    unsigned long long m_executed = 0;
    bool m_memoryExceeded = false;
    bool m_instructionsExceeded = false;
};
