#pragma once

#include <QMutex>
#include <QRecursiveMutex>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

// Converts sound files into the device's WAV format by running ffmpeg once
// per file, several files at a time, on threads of its own.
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
    // Cancels a running conversion and waits until every ffmpeg has ended.
    ~cConverter() override;

    void setOutputDir(const QString &dir);
    void setFileNameType(fileNameType type);
    void setFileSaveType(fileSaveType type);
    // How many ffmpeg may run at once; at least 1. configuredJobs() after
    // construction.
    void setJobs(int jobs);
    int jobs() const;

    // Starts a run over `files`; ignored while a run is going on. The output
    // folder and the two types are taken as they are when the run starts.
    void convertFiles(const QStringList &files);

    // Ends the running conversion: every ffmpeg is stopped, and the files
    // they worked on and every file still queued are reported as not converted.
    void cancel();

    // The output name for a source, without its folder.
    static QString outputFileName(const QString &source, fileNameType type);

    // ffmpeg as the platform names it, from `ownFolder` first, then from PATH;
    // empty when there is none.
    static QString findFfmpeg(const QString &ownFolder);
    // The folders findFfmpeg() looks in, in its order.
    static QStringList ffmpegSearchFolders(const QString &ownFolder);

    // The setting "Converter/Jobs" when it holds a number of at least 1,
    // otherwise one job per core.
    static int configuredJobs();

    // Whether a file name is of the kind the converter gives the files that
    // ffmpeg writes before they are complete.
    static bool isTemporaryName(const QString &fileName);
    // Removes from `dir` the temporary files that conversions which no longer
    // run left behind (a process that was killed); returns how many.
    static int removeStaleTemporaries(const QString &dir);

    // How long ffmpeg may take for a source of `bytes`: a minute, and as long
    // as the sound such a file could hold at a low bit rate lasts; past that
    // the file has failed (a live playlist, for one, never ends).
    static qint64 deadlineMs(qint64 bytes);
    // The minute above; tests lower it.
    static void setBaseDeadlineMs(qint64 ms);

signals:
    // Before each file: `number` is one more than the files finished so far,
    // out of `total`, so that files started together share a number.
    void fileStarted(const QString &fn, int number, int total);
    void fileProcessed(const QString &fn, bool result);
    // After a cancel, before convertFinished: the files it left unconverted,
    // in queue order. Not emitted when the cancel came after the last file.
    void convertCancelled(const QStringList &notConverted);
    // Once per run, when the first file that needs ffmpeg cannot have it:
    // `program` is empty when ffmpeg was not found, otherwise it is the
    // program that did not start, for `reason`. Every file that needs ffmpeg
    // then fails.
    void ffmpegUnavailable(const QString &program, const QString &reason);
    void convertFinished(bool ok);

protected:
    void run() override;

private:
    enum class Outcome { Converted, Failed, Cancelled };
    enum class State { Pending, Running, Done };

    struct cJob
    {
        QString source;
        QString output;
        // The job before this one that writes the same output, or -1; this
        // one waits for it, so that the later source wins as it would one
        // after another.
        int after = -1;
        State state = State::Pending;
        Outcome outcome = Outcome::Cancelled;
    };

    struct cRunSettings
    {
        QString outputDir;
        qint32 saveType;
        qint32 nameType;
        QString program;
    };

    void work(const cRunSettings &settings);
    int takeJob(int *number);
    void finishJob(int index, Outcome outcome);
    Outcome convertOne(const cRunSettings &settings, const QString &path, const QString &outPath);
    Outcome runFfmpeg(const QString &program, const QStringList &args, qint64 deadlineMs, QString *startError);
    void ffmpegMissing(const QString &program, const QString &reason);

    QStringList m_queue;
    QMutex m_queueMutex;
    QRecursiveMutex m_outputDirMutex;
    QString m_outputDir;
    QRecursiveMutex m_fileNameTypeMutex;
    qint32 m_fileNameType = ReplaceExtension;
    QRecursiveMutex m_fileSaveTypeMutex;
    qint32 m_fileSaveType = KeepExisting;
    std::atomic<int> m_jobCount;
    std::atomic<bool> m_cancel { false };

    // The jobs of the running run, guarded by m_jobsMutex; m_jobsChanged
    // wakes workers that wait for a job to become free.
    QMutex m_jobsMutex;
    QWaitCondition m_jobsChanged;
    QVector<cJob> m_jobs;
    int m_firstPending = 0;
    int m_finished = 0;
    std::atomic<bool> m_ffmpegUnusable { false };
};
