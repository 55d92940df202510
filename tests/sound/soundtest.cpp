// M_PI, which MinGW's strict C++ mode declares only on request.
#define _USE_MATH_DEFINES
#include "soundtest.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace soundtest {
namespace {

// The sink takes 8000 Hz mono at the speed of a device; anything else plays
// proportionally slower, which only matters for how long a test takes.
const int kSinkBytesPerSecond = 8000 * 2;

QString g_capturePath;

// Guards g_lines, because Qt calls the message handler on whichever thread logs.
QMutex g_logLock;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

} // namespace

bool installCaptureDevice()
{
    // A folder of its own even when the test runs outside isolate.sh, so the
    // user's own .asoundrc is never touched.
    static QTemporaryDir home;
    if (!home.isValid())
        return false;
    qputenv("HOME", QFile::encodeName(home.path()));
    g_capturePath = home.filePath(QStringLiteral("capture.raw"));
    QFile rc(home.filePath(QStringLiteral(".asoundrc")));
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The leading bar makes ALSA's file plugin start a command and pipe the samples into it
    // instead of opening a file of that name. The single quotes keep a path with spaces as one
    // shell word.
    const QString command = QStringLiteral("| '%1' %2 '%3'")
                                .arg(QStringLiteral(STCR_REALTIME_SINK))
                                .arg(kSinkBytesPerSecond)
                                .arg(g_capturePath);
    // The null slave discards the sound, so no sound card is needed. The raw format writes no
    // header, which lets capturedSamples() read the file as bare samples.
    rc.write(QStringLiteral("pcm.!default { type file slave.pcm \"null\" file \"%1\" format \"raw\" }\n")
                 .arg(command)
                 .toUtf8());
    return rc.flush();
}

QString capturePath()
{
    return g_capturePath;
}

QVector<qint16> capturedSamples()
{
    QFile file(g_capturePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The division drops half a sample at the end: 5 bytes give 2 samples, and the copy below
    // takes 4 bytes.
    QVector<qint16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

QVector<qint16> toneSamples(int rate, int channels, double seconds)
{
    // Rounding keeps a product that lands just under a whole number from losing a frame.
    const int frames = int(std::lround(rate * seconds));
    QVector<qint16> samples;
    samples.reserve(frames * channels);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            samples.append(qint16(std::lround(16384 * std::sin(2 * M_PI * 440 * (c + 1) * f / rate))));
    }
    return samples;
}

bool writeWav(const QString &path, int rate, int channels, double seconds)
{
    const QVector<qint16> samples = toneSamples(rate, channels, seconds);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(samples.size() * 2);
    QDataStream out(&file);
    // QDataStream writes big-endian unless told otherwise, while WAV fields and samples are
    // little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of the data
    // chunk's header and the samples. One second of 8000 Hz mono has 16000 data bytes, so 16036 is
    // written.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(rate) << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (qint16 s : samples)
        out << s;
    return out.status() == QDataStream::Ok && file.flush();
}

bool convert(const QString &from, const QString &to, int rate)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), from,
            QStringLiteral("-ar"), QString::number(rate), to });
    // waitForFinished() is false both when ffmpeg could not start and when it runs past a minute,
    // so the exit values are read only for a process that ended.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QVector<qint16> audibleChannel(const QVector<qint16> &interleaved, int channels, int channel)
{
    QVector<qint16> one;
    for (int i = channel; i < interleaved.size(); i += channels)
        one.append(interleaved.at(i));
    // Widened to int first, so that -32768 has a positive counterpart.
    const auto loud = [](qint16 s) { return std::abs(int(s)) > 3277; };
    const auto first = std::find_if(one.cbegin(), one.cend(), loud);
    const auto last = std::find_if(one.crbegin(), one.crend(), loud);
    if (first == one.cend())
        return {};
    // The base of the reverse iterator lies one past the last loud sample, so that sample is
    // included: 0, 5000, 10, -5000, 0 gives 5000, 10, -5000.
    return QVector<qint16>(first, last.base());
}

double toneFrequency(const QVector<qint16> &samples, int rate)
{
    int rising = 0;
    for (int i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a passage such as -1, 0, 1 is one crossing and each period
        // adds one.
        if (samples.at(i - 1) < 0 && samples.at(i) >= 0)
            ++rising;
    }
    return samples.isEmpty() ? 0 : rising * double(rate) / samples.size();
}

cLogCapture::cLogCapture()
{
    g_previous = qInstallMessageHandler(&cLogCapture::handler);
}

cLogCapture::~cLogCapture()
{
    qInstallMessageHandler(g_previous);
}

void cLogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    {
        // Released before the message is passed on, so other threads can log while the previous
        // handler writes.
        QMutexLocker locker(&g_logLock);
        g_lines.append(msg);
    }
    if (g_previous)
        g_previous(type, context, msg);
}

QStringList cLogCapture::lines() const
{
    QMutexLocker locker(&g_logLock);
    return g_lines;
}

bool cLogCapture::contains(const QString &line) const
{
    return count(line) > 0;
}

int cLogCapture::count(const QString &line) const
{
    QMutexLocker locker(&g_logLock);
    // Counts lines equal to the whole text, case included; part of a line does not match.
    return g_lines.count(line);
}

void cLogCapture::clear()
{
    QMutexLocker locker(&g_logLock);
    g_lines.clear();
}

} // namespace soundtest
