#include "gtfsfeed.h"

#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

QString zipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// One file of an archive, inflated as it is read.
class cZipEntry : public QIODevice
{
public:
    explicit cZipEntry(zip_file_t *file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~cZipEntry() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got < 0)
            setErrorString(QString::fromLocal8Bit(zip_file_strerror(m_file)));
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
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
        if (info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            m_folder = info.absolutePath();
            return true;
        }
        error = tr("%1 is neither a zip archive nor a folder: %2").arg(path, zipError(code));
        return false;
    }
    // Archives made by zipping the feed's folder hold it as a sub-folder.
    const QString routes = QStringLiteral("routes.txt");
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
    zip_file_t *file = index < 0 ? nullptr : zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file) {
        error = tr("%1 cannot be read: %2").arg(name, QString::fromLocal8Bit(zip_strerror(m_archive)));
        return nullptr;
    }
    return std::make_unique<cZipEntry>(file);
}
