#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

// Reads comma-separated text as RFC 4180 describes it, one record at a time
// from a device, so that a file of any length takes only as much memory as
// its longest record: quoted fields may hold commas, doubled quotes and line
// breaks (kept as LF, whichever the file uses); lines end in CR LF or LF;
// blank lines are skipped, as is a UTF-8 byte-order mark. The first record
// names the columns, which are then found by name.
class cGtfsCsvReader
{
    Q_DECLARE_TR_FUNCTIONS(cGtfsCsvReader)

public:
    // `file` names the file in messages. `chunk` is how much is read from the
    // device at a time.
    cGtfsCsvReader(QIODevice *device, const QString &file, int chunk = 1 << 20);
    // Reads a device of its own.
    cGtfsCsvReader(std::unique_ptr<QIODevice> device, const QString &file, int chunk = 1 << 20);
    ~cGtfsCsvReader();

    // Called after every read from the device with the bytes read so far;
    // returning false stops the reading (cancelled() then tells so).
    void setProgress(std::function<bool(qint64 bytesRead)> progress) { m_progress = std::move(progress); }

    // Reads the first record as the column names; false with error() set
    // when there is none.
    bool readHeader();
    // The index of the column named `name`, or -1.
    int column(std::string_view name) const;
    // Like column(), but a missing column is an error that names the file.
    bool requireColumn(std::string_view name, int &index);

    // Reads the next record; false at the end of the file or on an error,
    // which failed() tells apart.
    bool next();

    // A field of the current record: empty for a column of -1 and for a
    // column the record lacks. Valid until the next call of next().
    std::string_view field(int column) const
    {
        return column >= 0 && std::size_t(column) < m_fields.size() ? m_fields[std::size_t(column)]
                                                                    : std::string_view();
    }
    QString text(int column) const;
    int fieldCount() const { return int(m_fields.size()); }

    // The line on which the current record begins, counting from 1.
    qint64 line() const { return m_line; }
    const QString &file() const { return m_file; }
    qint64 bytesRead() const { return m_read; }

    bool failed() const { return !m_error.isEmpty() || m_cancelled; }
    bool cancelled() const { return m_cancelled; }
    QString error() const { return m_error; }
    // Records the error of a field of the current record, as "FILE, line N: message".
    bool fail(const QString &message);
    // A message about line `line` of `file`, as fail() words it.
    static QString at(const QString &file, qint64 line, const QString &message);

    // Records longer than this are refused rather than held in memory: in a
    // valid file no record comes near it, so it is a quote left open.
    static constexpr qint64 kMaxRecord = 64 << 20;

private:
    enum class Parse { Record, Blank, End, NeedMore, Failed };
    Parse parseRecord();
    Parse parseQuoted();
    bool fill();

    std::unique_ptr<QIODevice> m_owned;
    QIODevice *m_device;
    QString m_file;
    int m_chunk;
    std::function<bool(qint64)> m_progress;

    std::vector<char> m_buffer;
    std::size_t m_begin = 0; // where the unread records begin
    std::size_t m_end = 0; // end of the bytes read so far
    bool m_eof = false;
    qint64 m_read = 0;

    std::vector<std::string_view> m_fields;
    // Fields of a record with quotes, without the quotes.
    std::string m_unquoted;
    std::vector<std::pair<std::size_t, std::size_t>> m_spans;
    std::vector<std::string> m_header;

    qint64 m_line = 0;
    qint64 m_nextLine = 1;
    QString m_error;
    bool m_cancelled = false;
};
