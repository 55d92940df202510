/*
 * Decides which encoding a file's bytes are in, turns them into text, and writes text back in a
 * chosen encoding. Reading tries a byte-order mark first, then the local encoding, and falls back
 * to Windows-1251. The encoding found travels as an optional value, where none means the local
 * one, and codecOf() resolves it in the same way for naming, checking and similar queries. UTF-8
 * is validated by a strict check of its own.
 */
#include "textencoding.h"

#include <QDebug>
#include <QTextCodec>

#include <cstring>

namespace textencoding {

namespace {

constexpr int kUtf8Mib = 106;

QTextCodec *windows1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

QTextCodec *codecOf(Encoding encoding)
{
    return encoding == Encoding::Windows1251 ? windows1251() : QTextCodec::codecForMib(kUtf8Mib);
}

QTextCodec *codecOf(const FileEncoding &encoding)
{
    return encoding ? codecOf(*encoding) : QTextCodec::codecForLocale();
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kByteOrderMarkSize = 3;

bool startsWithByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(kByteOrderMark);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
// Project files are mostly ASCII, which is passed over eight bytes at a time.
bool isUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *const end = p + size;
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // The top bit is clear in every ASCII byte, so one test covers eight of them. The mask
            // is the same for each byte, which makes the machine's byte order irrelevant.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // These limits apply to the second byte only. They are narrowed after certain leads: E0 80
        // is refused as overlong, ED A0 as a surrogate, and F4 90 as lying beyond the last code
        // point.
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        // The length is compared first, so a sequence cut off at the end is refused before its
        // missing bytes are read.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        }
        p += length;
    }
    return true;
}

void warnRead(const QString &path)
{
    qWarning().noquote() << "Not valid" << QString::fromLatin1(QTextCodec::codecForLocale()->name())
                         << "text, read as Windows-1251:" << path;
}

} // namespace

bool isLocalText(const QByteArray &bytes)
{
    QTextCodec *local = QTextCodec::codecForLocale();
    if (local->mibEnum() == kUtf8Mib)
        return isUtf8(bytes.constData(), std::size_t(bytes.size()));
    QTextCodec::ConverterState state;
    local->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

QString fileText(const QByteArray &bytes, const QString &path, FileEncoding *read)
{
    FileEncoding found;
    QString text;
    if (startsWithByteOrderMark(bytes)) {
        // Wraps the bytes after the mark without copying them, so it must not outlive `bytes`.
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + kByteOrderMarkSize, bytes.size() - kByteOrderMarkSize);
        if (isUtf8(rest.constData(), std::size_t(rest.size()))) {
            found = Encoding::Utf8;
            text = QString::fromUtf8(rest);
        } else {
            // The mark was misleading, so the rest is judged as a file without one. Each round is
            // three bytes shorter, which ends the recursion even with repeated marks.
            text = fileText(rest, path, &found);
        }
    } else if (isLocalText(bytes)) {
        // `found` stays empty here, which stands for the local encoding.
        text = QString::fromLocal8Bit(bytes);
    } else {
        warnRead(path);
        found = Encoding::Windows1251;
        text = windows1251()->toUnicode(bytes);
    }
    if (read)
        *read = found;
    return text;
}

QByteArray localFileText(const QByteArray &bytes, const QString &path, FileEncoding *read)
{
    if (read)
        read->reset();
    // Marked bytes take the long way even when valid, because the mark has to be removed.
    if (!startsWithByteOrderMark(bytes) && isLocalText(bytes))
        return bytes;
    return fileText(bytes, path, read).toLocal8Bit();
}

QString name(const FileEncoding &encoding)
{
    return encoding ? name(*encoding) : QString::fromLatin1(QTextCodec::codecForLocale()->name());
}

bool isUtf8(const FileEncoding &encoding)
{
    return codecOf(encoding)->mibEnum() == kUtf8Mib;
}

QByteArray encodeFile(const QString &text, const FileEncoding &encoding)
{
    if (!encoding)
        return text.toLocal8Bit();
    return encode(text, *encoding);
}

QString name(Encoding encoding)
{
    return encoding == Encoding::Windows1251 ? QStringLiteral("Windows-1251") : QStringLiteral("UTF-8");
}

bool fromName(const QString &text, Encoding &encoding)
{
    for (const Encoding candidate : { Encoding::Windows1251, Encoding::Utf8 }) {
        if (text.compare(name(candidate), Qt::CaseInsensitive) == 0) {
            encoding = candidate;
            return true;
        }
    }
    return false;
}

int firstUnencodable(const QString &text, Encoding encoding)
{
    return firstUnencodable(text, FileEncoding(encoding));
}

int firstUnencodable(const QString &text, const FileEncoding &encoding)
{
    QTextCodec *codec = codecOf(encoding);
    // Without IgnoreHeader, a conversion with a state may put a byte-order mark in front.
    QTextCodec::ConverterState whole(QTextCodec::IgnoreHeader);
    codec->fromUnicode(text.constData(), text.size(), &whole);
    // One conversion settles the usual case; characters are tried singly only after it fails.
    // Remaining characters count as failure too, as with a lone high surrogate at the end.
    if (whole.invalidChars == 0 && whole.remainingChars == 0)
        return -1;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        codec->fromUnicode(text.constData() + i, length, &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return i;
        // Together with the loop's own step this passes both halves of a pair. The index returned
        // counts UTF-16 units.
        i += length - 1;
    }
    return -1;
}

QByteArray encode(const QString &text, Encoding encoding)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codecOf(encoding)->fromUnicode(text.constData(), text.size(), &state);
}

} // namespace textencoding
