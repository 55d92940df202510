/*
 * Builds RIFF chunks and headers field by field in little-endian order, and reads them back the
 * same way. rewrite() walks a file's chunks, checks the format chunk, then copies the samples
 * behind a fresh header from header(), which is pcmHeader() with the device's values. The first
 * data chunk ends the walk, so whatever follows it is dropped.
 */
#include "devicewav.h"

#include <QtEndian>

namespace devicewav {

namespace {

void appendLe32(QByteArray &bytes, quint32 value)
{
    char buf[4];
    qToLittleEndian(value, buf);
    bytes.append(buf, 4);
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    char buf[2];
    qToLittleEndian(value, buf);
    bytes.append(buf, 2);
}

quint32 le32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

bool fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

} // namespace

QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray c(id, 4);
    // The size leaves out the padding byte: a 3-byte body is stored with size 3 but takes 8 + 3 +
    // 1 = 12 bytes.
    appendLe32(c, quint32(body.size()));
    c.append(body);
    if (body.size() % 2)
        c.append('\0');
    return c;
}

QByteArray header(quint32 dataSize)
{
    return pcmHeader(kSampleRate, kChannels, dataSize);
}

QByteArray pcmHeader(quint32 rate, quint16 channels, quint32 dataSize, const QByteArray &chunks)
{
    QByteArray h;
    h.reserve(kHeaderSize + chunks.size());
    h.append("RIFF", 4);
    // RIFF's size does not count its own first 8 bytes: 1000 bytes of samples without extra chunks
    // give 1000 + 44 - 8 = 1036.
    appendLe32(h, dataSize + kHeaderSize - 8 + quint32(chunks.size()));
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    appendLe32(h, 16);
    appendLe16(h, 1);
    appendLe16(h, channels);
    appendLe32(h, rate);
    // Bytes per second, then bytes per frame: 8000 Hz mono gives 16000 and 2.
    appendLe32(h, rate * channels * kBitsPerSample / 8);
    appendLe16(h, quint16(channels * kBitsPerSample / 8));
    appendLe16(h, kBitsPerSample);
    h.append(chunks);
    h.append("data", 4);
    appendLe32(h, dataSize);
    return h;
}

bool rewrite(const QByteArray &wav, QByteArray *out, QString *error)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return fail(error, "not a RIFF WAVE file");

    bool formatSeen = false;
    qint64 pos = 12;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(int(pos), 4);
        const quint32 size = le32(wav, pos + 4);
        const qint64 body = pos + 8;
        if (id == "fmt ") {
            // Both the declared size and the bytes present must cover the 16 bytes that the fields
            // below are read from.
            if (size < 16 || body + 16 > wav.size())
                return fail(error, "format chunk too short");
            const bool deviceFormat = le16(wav, body) == 1 && le16(wav, body + 2) == kChannels
                && le32(wav, body + 4) == quint32(kSampleRate) && le16(wav, body + 14) == kBitsPerSample;
            if (!deviceFormat)
                return fail(error, "samples are not 16-bit PCM, mono, 8000 Hz");
            formatSeen = true;
        } else if (id == "data") {
            if (!formatSeen)
                return fail(error, "data chunk before the format chunk");
            // ffmpeg fills in the size last, once every sample is written:
            // a size left open (all bits set) or larger than the samples
            // present is a file cut short, by a full disk for one, even when
            // ffmpeg exits with success. A size of 0 is an empty chunk: what
            // follows it is another chunk.
            const qint64 available = wav.size() - body;
            if (size == 0xFFFFFFFFu || qint64(size) > available)
                return fail(error, "data chunk cut short");
            qint64 length = size;
            // Drops half a sample at the end: 1001 bytes become 1000.
            length -= length % (kChannels * kBitsPerSample / 8);
            *out = header(quint32(length));
            out->append(wav.constData() + body, int(length));
            return true;
        }
        // An odd chunk is followed by a padding byte, so size 5 moves on by 6. The sum is 64-bit,
        // so a huge size ends the loop instead of wrapping round.
        pos = body + size + (size & 1);
    }
    return fail(error, "no data chunk");
}

} // namespace devicewav
