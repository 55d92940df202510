#pragma once

#include <QMutex>
#include <QRecursiveMutex>
#include <QStringList>
#include <QThread>

#include <atomic>

// Converts sound files into the device's WAV format by running ffmpeg once
// per file on a thread of its own, one file after another.
class cConverter : public QThread
{
    Q_OBJECT

public:
    // What happens when the output file exists already.
    enum fileSaveType : qint32 {
        Overwrite = 0, // converted again and replaced
        KeepExisting = 1, // kept; only its header is rewritten
    };
    Q_ENUM(fileSaveType)

    // How the output file is named after the source.
    enum fileNameType : qint32 {
        ReplaceExtension = 0, // a.mp3 gives a.wav
        AppendExtension = 1, // a.mp3 gives a.mp3.wav
    };
    Q_ENUM(fileNameType)

    explicit cConverter(QObject *parent = nullptr);
    ~cConverter() override;

    void setOutputDir(const QString &dir);
    void setFileNameType(fileNameType type);
    void setFileSaveType(fileSaveType type);

    // Starts a run over `files`; ignored while a run is going on.
    void convertFiles(const QStringList &files);

    // Ends the running conversion: ffmpeg is stopped, and the file it worked
    // on and every file still queued are reported as not converted.
    void cancel();

    // The output name for a source, without its folder.
    static QString outputFileName(const QString &source, fileNameType type);

    // ffmpeg as the platform names it, from `ownFolder` first, then from PATH;
    // empty when there is none.
    static QString findFfmpeg(const QString &ownFolder);

signals:
    // Before each file: its place in the run, from 1 to `total`.
    void fileStarted(const QString &fn, int number, int total);
    void fileProcessed(const QString &fn, bool result);
    void convertFinished(bool ok);

protected:
    void run() override;

private:
    bool convertOne(const QString &path);
    bool runFfmpeg(const QStringList &args);
    QString outputDir();

    QStringList m_queue;
    QMutex m_queueMutex;
    QRecursiveMutex m_outputDirMutex;
    QString m_outputDir;
    QRecursiveMutex m_fileNameTypeMutex;
    qint32 m_fileNameType = ReplaceExtension;
    QRecursiveMutex m_fileSaveTypeMutex;
    qint32 m_fileSaveType = KeepExisting;
    std::atomic<bool> m_cancel{false};
};
