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

// Rewrites a WAV file as ffmpeg wrote it into the device's form. The sample
// data is found by walking the RIFF chunks, so metadata chunks before it are
// dropped whatever text they hold. Fails, with the reason in `error`, when the
// file is not a RIFF WAVE, has no data chunk, or its samples are not in the
// device's format (the fixed header would then describe them wrongly).
bool rewrite(const QByteArray &wav, QByteArray *out, QString *error);

} // namespace devicewav
