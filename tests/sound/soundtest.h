#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

// What the playback tests share: a default ALSA device whose output lands in a
// file, sound files made on the spot, and the log lines of the process.
namespace soundtest {

// Points HOME at a fresh folder whose .asoundrc makes the default ALSA device a
// pipe into the real-time sink, which writes what is played, as 16-bit samples,
// to capturePath(). Must run before the first playback of the process.
bool installCaptureDevice();
QString capturePath();

// All 16-bit samples of the last playback, channels interleaved.
QVector<qint16> capturedSamples();

// A 16-bit WAV file in which channel c holds a sine of 440 * (c + 1) Hz at half
// of full scale.
bool writeWav(const QString &path, int rate, int channels, double seconds);
QVector<qint16> toneSamples(int rate, int channels, double seconds);

// Converts with ffmpeg; the output's extension picks the format.
bool convert(const QString &from, const QString &to, int rate);

// The part of one channel between its first and its last sample above a tenth
// of full scale.
QVector<qint16> audibleChannel(const QVector<qint16> &interleaved, int channels, int channel);

// Frequency of a tone from its rising zero crossings.
double toneFrequency(const QVector<qint16> &samples, int rate);

// Collects every message of the process, from any thread, as the log would get it.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();

    QStringList lines() const;
    bool contains(const QString &line) const;
    int count(const QString &line) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
};

} // namespace soundtest
