#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>

class QIODevice;
struct zip;

// A transit feed as published: a zip archive of text files, or a folder
// holding them. The files are read as streams, never unpacked whole.
class cGtfsFeed
{
    Q_DECLARE_TR_FUNCTIONS(cGtfsFeed)

public:
    cGtfsFeed();
    ~cGtfsFeed();
    cGtfsFeed(const cGtfsFeed &) = delete;
    cGtfsFeed &operator=(const cGtfsFeed &) = delete;

    // A folder is read as a folder, and so is a file that is not an archive
    // but one of the feed's text files (the way a file dialog picks a
    // folder feed). In an archive whose files all sit in one sub-folder,
    // that sub-folder is the feed. False with `error` set when it is neither.
    bool open(const QString &path, QString &error);

    bool contains(const QString &name) const;
    // The uncompressed size of a file of the feed, -1 when unknown.
    qint64 size(const QString &name) const;
    // The file `name` opened for reading from its start, or null with
    // `error` set. It must not outlive the feed. A file of an archive is
    // inflated ahead on a thread that shares the archive, so only one of
    // them is open at a time.
    std::unique_ptr<QIODevice> openFile(const QString &name, QString &error) const;

private:
    // The archive's index of `name`, or -1.
    qint64 entryOf(const QString &name) const;

    zip *m_archive = nullptr;
    QString m_folder;
    QString m_prefix; // the sub-folder inside the archive
};
