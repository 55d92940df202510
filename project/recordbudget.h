#pragma once

#include "records.h"

#include <QDeadlineTimer>

#include <atomic>

// The bounds on building records from a file that comes from outside, for
// every reader of one. A small file can name one long text or one stop many
// times over (Lua shares values, so a table a few hundred bytes long can
// refer to a 16 MiB string from every stop); the records built from it are
// then far larger than the file and its interpreter. The reading counts the
// records' size (their stops and characters) against a budget of bytes and
// asks the deadline of the whole reading as it goes; past either it ends,
// and the file counts as not read.
class cRecordBudget
{
public:
    // Why the reading ended early.
    enum class Stop { None, Memory, Deadline, Cancelled };

    // `bytes`: the memory the records may take; `deadline`: when the
    // reading must be done; `cancel`, when given, ends it once set.
    cRecordBudget(qint64 bytes, QDeadlineTimer deadline, const std::atomic<bool> *cancel = nullptr);

    // Each counts what was just read into a record; false once a bound is
    // reached, and from then on.
    bool takeStop(const cStop &stop);
    bool takeText(const QString &text);
    bool takeBaseSet(const cBaseSet &set);
    // Asks only the deadline and the cancel, for entries that build nothing.
    bool goOn();

    Stop stop() const { return m_stop; }
    qint64 used() const { return m_used; }

    // What a record takes in memory, roughly: its structure and its texts.
    static qint64 textBytes(const QString &text);
    static qint64 stopBytes(const cStop &stop);

private:
    bool take(qint64 bytes);

    const qint64 m_bytes;
    const QDeadlineTimer m_deadline;
    const std::atomic<bool> *m_cancel;
    qint64 m_used = 0;
    Stop m_stop = Stop::None;
};
