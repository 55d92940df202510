#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <cstddef>

struct lua_State;
struct lua_Debug;

// A Lua interpreter for one file, with no standard library opened.
//
// Project files and route scripts come from outside, and running them is the
// job, so the work a chunk may do, the memory it may take and the time its
// loading and running may last are bounded. The bounds lie far above what
// the largest project this program saves needs, and grow with the text so
// that such a project always opens again; a chunk that reaches one counts as
// a chunk that does not run.
class cLuaState
{
    Q_DECLARE_TR_FUNCTIONS(cLuaState)

public:
    struct Limits
    {
        // Virtual-machine instructions a chunk may execute.
        unsigned long long instructions;
        // Bytes the interpreter may hold at once while a chunk is loaded and run.
        std::size_t memory;
        // Wall-clock milliseconds that loading and running may take together.
        qint64 deadlineMs;
        // The longest text read at all, in bytes; it does not grow.
        qint64 textBytes;
    };

    // Why the last chunk did not run.
    enum class Stop { None, Refused, TooLong, Failed, Instructions, Memory, Deadline, Cancelled };

    static Limits defaultLimits();
    // Applies to the states created afterwards (the fuzzer and tests lower them).
    static void setLimits(const Limits &limits);
    static Limits limits();
    // The bounds for a text of `bytes`: those set, raised in proportion to
    // the text beyond the size that the set bounds are meant for.
    static Limits limitsFor(qint64 bytes);

    // `cancel`, when given, is watched while a chunk loads and runs: once it
    // is set from any thread, the chunk stops as at its deadline.
    explicit cLuaState(const std::atomic<bool> *cancel = nullptr);
    ~cLuaState();
    cLuaState(const cLuaState &) = delete;
    cLuaState &operator=(const cLuaState &) = delete;

    lua_State *state() const { return m_L; }

    // Loads `text` with its length and runs it. False when the text is a
    // precompiled chunk, is longer than a text may be, does not load, fails
    // or reaches a bound; the reason is logged only for the refusals and the
    // bounds, as Lua's own error message is not shown. The text is released
    // once it is compiled, as the run needs only the compiled chunk.
    bool run(QByteArray text, const char *chunkName);

    // Whether `text` would load (compile) here, without running it; when it
    // would not, failureText() in `error`.
    bool compiles(const QByteArray &text, const char *chunkName, QString *error);

    // Why the last run() or compiles() failed.
    Stop stop() const { return m_stop; }
    // Lua's own message when the last chunk failed to compile or to run.
    QString errorMessage() const { return m_error; }
    // Why the last chunk failed, as a phrase: Lua's own message, or the bound
    // that stopped it, such as "more than 200000000 instructions"; in the
    // user's language, or as the log words it.
    QString failureText(bool translated = true) const;
    // The bounds the last run() or compiles() had.
    const Limits &activeLimits() const { return m_limits; }
    // The deadline of the last run(): reading what it left counts against it too.
    QDeadlineTimer deadline() const { return m_deadline; }

    // Pushes the global `name` and returns its Lua type.
    int pushGlobal(const char *name);
    // Pops what pushGlobal() pushed.
    void pop();

    // The most memory the interpreter held at once, in bytes.
    std::size_t peakMemory() const { return m_peak; }

private:
    class cWatchdog;

    static void *allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize);
    static void countHook(lua_State *L, lua_Debug *ar);
    static int panic(lua_State *L);
    static const char *readPiece(lua_State *L, void *data, std::size_t *size);

    // Starts the bounds for a text of `bytes`; false when it is too long.
    bool begin(qint64 bytes);
    // Loads the text piece by piece, so that the deadline bounds compiling too.
    bool load(const QByteArray &text, const char *chunkName);
    // Whether the deadline has passed or the run was cancelled; notes which.
    bool mustStop();
    // What stop() says, as the log words it or translated; empty when the
    // chunk simply failed.
    QString stopText(bool translated) const;
    void logStop() const;

    lua_State *m_L = nullptr;
    Limits m_limits;
    const std::atomic<bool> *m_cancel;
    QDeadlineTimer m_deadline;
    // Reading the tables after the run must not raise a Lua error, which
    // would end the program outside a protected call, so the memory bound
    // holds only while a chunk is loaded and run.
    bool m_bounded = false;
    std::size_t m_used = 0;
    std::size_t m_peak = 0;
    unsigned long long m_executed = 0;
    Stop m_stop = Stop::None;
    QString m_error;
};
