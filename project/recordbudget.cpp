#include "recordbudget.h"

namespace {

// A heap block's bookkeeping, beside its bytes.
constexpr qint64 kBlockBytes = 16;

} // namespace

cRecordBudget::cRecordBudget(qint64 bytes, QDeadlineTimer deadline, const std::atomic<bool> *cancel)
    : m_bytes(bytes)
    , m_deadline(deadline)
    , m_cancel(cancel)
{
}

qint64 cRecordBudget::textBytes(const QString &text)
{
    // An empty string shares one block; any other has a block of its own.
    return text.isEmpty() ? 0 : qint64(sizeof(QArrayData)) + kBlockBytes + 2 * (qint64(text.size()) + 1);
}

qint64 cRecordBudget::stopBytes(const cStop &stop)
{
    // A list holds a stop by a pointer to a block of its own.
    qint64 bytes = qint64(sizeof(cStop)) + kBlockBytes + qint64(sizeof(void *));
    for (const QString *text : { &stop.name, &stop.full_name, &stop.sound, &stop.other_text })
        bytes += textBytes(*text);
    return bytes;
}

bool cRecordBudget::takeStop(const cStop &stop)
{
    return take(stopBytes(stop));
}

bool cRecordBudget::takeText(const QString &text)
{
    return take(textBytes(text) + qint64(sizeof(void *)));
}

bool cRecordBudget::takeBaseSet(const cBaseSet &set)
{
    return take(textBytes(set.current) + textBytes(set.next) + textBytes(set.last));
}

bool cRecordBudget::take(qint64 bytes)
{
    m_used += bytes;
    if (m_stop == Stop::None && m_used > m_bytes)
        m_stop = Stop::Memory;
    return goOn();
}

bool cRecordBudget::goOn()
{
    if (m_stop != Stop::None)
        return false;
    if (m_cancel && m_cancel->load(std::memory_order_relaxed))
        m_stop = Stop::Cancelled;
    else if (m_deadline.hasExpired())
        m_stop = Stop::Deadline;
    return m_stop == Stop::None;
}
