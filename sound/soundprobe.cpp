/*
 * Decides whether a path holds audio by trying the in-process reader first and starting ffprobe
 * only for what that reader refuses. Verdicts other than Unknown go into a hash shared by all
 * threads. The mutex guards that hash and the run counter but is not held while a file is
 * examined, so a slow file does not hold up other callers. Two threads may therefore probe the
 * same new path at once, and the later insert wins.
 */
#include "soundprobe.h"

#include "audio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace soundprobe {

namespace {

struct cEntry
{
    qint64 size = -1;
    QDateTime modified;
    Verdict verdict = Verdict::Unknown;
    QString reason;
};

QMutex g_mutex;
QHash<QString, cEntry> g_known;
int g_ffprobeRuns = 0;

#ifdef Q_OS_WIN
const char kFfprobeName[] = "ffprobe.exe";
#else
const char kFfprobeName[] = "ffprobe";
#endif

QString ffprobeProgram()
{
    // Given a folder list, findExecutable() looks only there, so a copy beside the program wins
    // over one in PATH.
    const QString own = QStandardPaths::findExecutable(
        QString::fromLatin1(kFfprobeName), { QCoreApplication::applicationDirPath() });
    return own.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(kFfprobeName)) : own;
}

cEntry ffprobe(const QString &path)
{
    cEntry entry;
    const QString program = ffprobeProgram();
    if (program.isEmpty()) {
        // The verdict keeps its initial Unknown here and after a timeout, which is what stops
        // probe() from storing the answer.
        entry.reason = QCoreApplication::translate("soundprobe", "ffprobe was not found");
        return entry;
    }
    {
        QMutexLocker lock(&g_mutex);
        ++g_ffprobeRuns;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // "file:" keeps a name that starts with a dash or holds a colon a file name.
    process.start(program,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
            QStringLiteral("file:") + path });
    if (!process.waitForFinished(kProbeMilliseconds)) {
        process.kill();
        // kill() does not wait, so this lets the process end before its QProcess is destroyed.
        process.waitForFinished();
        entry.reason = QCoreApplication::translate("soundprobe", "ffprobe did not answer within %1 s")
                           .arg(kProbeMilliseconds / 1000);
        qWarning() << "ffprobe took too long for" << path;
        return entry;
    }
    // One line for each stream: an MP3 with a cover picture prints "audio" and "video", and one
    // "audio" line is enough.
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Its lines end in CR LF on Windows.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && out.split(QRegularExpression(QStringLiteral("\r?\n"))).contains(QStringLiteral("audio"))) {
        entry.verdict = Verdict::Sound;
        return entry;
    }
    entry.verdict = Verdict::NotSound;
    const QString firstLine = err.section(QLatin1Char('\n'), 0, 0).trimmed();
    entry.reason = firstLine.isEmpty() ? QCoreApplication::translate("soundprobe", "it holds no sound") : firstLine;
    return entry;
}

} // namespace

Verdict probe(const QString &path, QString *reason)
{
    // Taken before the probe: if the file changes while it is being examined, the entry carries
    // the old size and time, and the next call probes again.
    const QFileInfo info(path);
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&g_mutex);
        auto known = g_known.constFind(path);
        if (known != g_known.constEnd() && known->size == size && known->modified == modified) {
            if (reason)
                *reason = known->reason;
            return known->verdict;
        }
    }
    cEntry entry;
    if (audio::readsAsSound(audio::encodeFileName(path).constData()))
        entry.verdict = Verdict::Sound;
    else
        entry = ffprobe(path);
    entry.size = size;
    entry.modified = modified;
    if (reason)
        *reason = entry.reason;
    // What could not be told is asked again next time.
    if (entry.verdict != Verdict::Unknown) {
        QMutexLocker lock(&g_mutex);
        g_known.insert(path, entry);
    }
    return entry.verdict;
}

void forget()
{
    QMutexLocker lock(&g_mutex);
    g_known.clear();
    g_ffprobeRuns = 0;
}

int ffprobeRuns()
{
    QMutexLocker lock(&g_mutex);
    return g_ffprobeRuns;
}

} // namespace soundprobe
