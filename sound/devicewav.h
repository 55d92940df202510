#pragma once

#include <QByteArray>
#include <QString>

// The one sound format the announcer device plays: 16-bit PCM, mono, 8000 Hz,
// in a plain 44-byte RIFF header with no other chunks.
namespace devicewav {

constexpr int kSampleRate = 8000;
constexpr int kChannels = 1;
constexpr int kBitsPerSample = 16;
constexpr int kHeaderSize = 44;

// The fixed header for `dataSize` bytes of samples.
QByteArray header(quint32 dataSize);

// A RIFF chunk: its four-letter identifier, its size and its body, padded to
// an even length.
QByteArray chunk(const char *id, const QByteArray &body);

// The header of a 16-bit PCM file of any rate and channel count: the RIFF
// header, the format chunk, `chunks` (whole chunks, such as a metadata list)
// and the data chunk's header for `dataSize` bytes of samples.
QByteArray pcmHeader(quint32 rate, quint16 channels, quint32 dataSize, const QByteArray &chunks = QByteArray());

// Rewrites a WAV file as ffmpeg wrote it into the device's form. The sample
// data is found by walking the RIFF chunks, so metadata chunks before it are
// dropped whatever text they hold. Fails, with the reason in `error`, when the
// file is not a RIFF WAVE, has no data chunk, or its samples are not in the
// device's format (the fixed header would then describe them wrongly), and
// when the data chunk's size is not filled in or more than the bytes present.
bool rewrite(const QByteArray &wav, QByteArray *out, QString *error);

} // namespace devicewav
