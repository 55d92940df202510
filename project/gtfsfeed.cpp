/*
 * Offers the files of a feed as devices to read, whether they lie in a folder or in a zip archive.
 * open() settles which by filling m_folder or m_archive, and the other methods go by whether
 * m_archive is set. For an archive it also finds the sub-folder that holds the feed, which is put
 * before the names looked up. openFile() hands out a plain file or a cZipEntry, whose thread
 * inflates blocks that readData() copies out, the two sharing one mutex and one condition
 * variable.
 */
#include "gtfsfeed.h"

#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString zipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// One file of an archive, inflated as it is read. Inflating takes about as
// long as the scanning of what it yields, so a thread of the entry's own
// inflates a few blocks ahead while the reader scans the ones before: the
// memory stays bounded by those blocks. The bytes and the error at their end
// are those that zip_fread gives, in the same order.
class cZipEntry : public QIODevice
{
public:
    explicit cZipEntry(zip_file_t *file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~cZipEntry() override
    {
        {
            // Set under the lock, so that the worker cannot miss it between testing its condition
            // and going to sleep.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable())
            m_worker.join();
        // Closed after the join, as the worker may still be inside zip_fread() until then.
        zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The thread starts at the first read, so an entry that is opened but not read has none.
        // It stays joinable after inflateAhead() returns, so reading on at the end of the data
        // does not start it again.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { inflateAhead(); });
        qint64 copied = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (copied < maxSize) {
            m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
            if (m_full.empty()) {
                // Bytes inflated before an error are handed over first; the next call, with
                // nothing copied, reports it.
                if (copied == 0 && m_failed) {
                    setErrorString(m_error);
                    return -1;
                }
                break;
            }
            std::vector<char> &block = m_full.front();
            const std::size_t take = std::min(std::size_t(maxSize - copied), block.size() - m_offset);
            std::memcpy(data + copied, block.data() + m_offset, take);
            copied += qint64(take);
            m_offset += take;
            if (m_offset == block.size()) {
                m_free.push_back(std::move(block));
                m_full.pop_front();
                m_offset = 0;
                m_changed.notify_all();
            }
        }
        return copied;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    static constexpr std::size_t kBlocksAhead = 4;

    void inflateAhead()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // A new block is made only with m_free empty and at most three blocks in m_full, so no
            // more than four blocks of 1 MB exist at once, the one being filled included.
            m_changed.wait(lock, [this] { return m_stop || m_full.size() < kBlocksAhead; });
            if (m_stop)
                return;
            std::vector<char> block;
            if (!m_free.empty()) {
                block = std::move(m_free.back());
                m_free.pop_back();
            }
            // A block used before may have been cut to the length of a shorter read.
            block.resize(kBlock);
            // Inflating without the lock lets the reader copy earlier blocks meanwhile. m_file
            // needs no lock, as the worker alone uses it until it has been joined.
            lock.unlock();
            const zip_int64_t got = zip_fread(m_file, block.data(), kBlock);
            const QString error = got < 0 ? QString::fromLocal8Bit(zip_file_strerror(m_file)) : QString();
            lock.lock();
            if (got > 0) {
                block.resize(std::size_t(got));
                m_full.push_back(std::move(block));
            } else {
                m_ended = true;
                m_failed = got < 0;
                m_error = error;
            }
            m_changed.notify_all();
            if (m_ended)
                return;
        }
    }

    zip_file_t *m_file;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_full; // inflated, not yet read
    std::vector<std::vector<char>> m_free;
    std::size_t m_offset = 0; // what has been read of the first full block
    bool m_ended = false;
    bool m_failed = false;
    QString m_error;
    bool m_stop = false;
};

} // namespace

cGtfsFeed::cGtfsFeed() = default;

cGtfsFeed::~cGtfsFeed()
{
    if (m_archive)
        zip_discard(m_archive);
}

bool cGtfsFeed::open(const QString &path, QString &error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        m_folder = info.absoluteFilePath();
        return true;
    }
    if (!info.exists()) {
        error = tr("%1 does not exist").arg(path);
        return false;
    }
    // A FIFO in the archive's place would keep the reading waiting.
    const QString problem = storage::inputProblem(path);
    if (!problem.isEmpty()) {
        error = tr("%1 cannot be read: %2").arg(path, problem);
        return false;
    }
    int code = 0;
    m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_archive) {
        // A loose .txt file stands for the folder it lies in. The archive is tried first, so a zip
        // file named .txt is still opened as one.
        if (info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            m_folder = info.absolutePath();
            return true;
        }
        error = tr("%1 is neither a zip archive nor a folder: %2").arg(path, zipError(code));
        return false;
    }
    // Archives made by zipping the feed's folder hold it as a sub-folder.
    const QString routes = QStringLiteral("routes.txt");
    // The routes.txt with the fewest slashes wins, the first among equals: with a/b/routes.txt (2)
    // and feed/routes.txt (1) the prefix becomes feed/ with its slash. Without a match the prefix
    // stays as it was and open() still succeeds.
    int depth = -1;
    const zip_int64_t entries = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(m_archive, zip_uint64_t(i), 0));
        if (name != routes && !name.endsWith(QLatin1Char('/') + routes))
            continue;
        const int slashes = name.count(QLatin1Char('/'));
        if (depth < 0 || slashes < depth) {
            depth = slashes;
            m_prefix = name.left(name.size() - routes.size());
        }
    }
    return true;
}

qint64 cGtfsFeed::entryOf(const QString &name) const
{
    return zip_name_locate(m_archive, (m_prefix + name).toUtf8().constData(), 0);
}

bool cGtfsFeed::contains(const QString &name) const
{
    if (m_archive)
        return entryOf(name) >= 0;
    // A FIFO or a device is there too, and refused when it is opened.
    const QFileInfo info(QDir(m_folder).filePath(name));
    return info.exists() && !info.isDir();
}

// In an archive -1 means that the entry is missing or its size unknown; in a folder a missing file
// gives 0.
qint64 cGtfsFeed::size(const QString &name) const
{
    if (!m_archive)
        return QFileInfo(QDir(m_folder).filePath(name)).size();
    zip_stat_t stat;
    const qint64 index = entryOf(name);
    if (index < 0 || zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(stat.size);
}

std::unique_ptr<QIODevice> cGtfsFeed::openFile(const QString &name, QString &error) const
{
    if (!m_archive) {
        auto file = std::make_unique<QFile>(QDir(m_folder).filePath(name));
        QString problem;
        if (!storage::openRegular(*file, &problem, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            error = tr("%1 cannot be read: %2").arg(name, problem);
            return nullptr;
        }
        return file;
    }
    const qint64 index = entryOf(name);
    // For a missing entry the message below comes from the failed name search in entryOf().
    zip_file_t *file = index < 0 ? nullptr : zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file) {
        error = tr("%1 cannot be read: %2").arg(name, QString::fromLocal8Bit(zip_strerror(m_archive)));
        return nullptr;
    }
    // The entry owns the handle from here on and closes it when destroyed.
    return std::make_unique<cZipEntry>(file);
}
