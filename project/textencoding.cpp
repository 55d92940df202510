#include "textencoding.h"

#include <QDebug>
#include <QTextCodec>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <cstring>

namespace textencoding {

namespace {

constexpr int kUtf8Mib = 106;

QTextCodec *windows1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// The local 8-bit encoding. On Windows Qt's own codec of the ANSI code page
// ("System") maps a character the code page lacks to a look-alike or "?"
// without saying so, which would let a save lose it unasked: Qt's table
// codec of the same code page says so.
QTextCodec *localCodec()
{
    QTextCodec *local = QTextCodec::codecForLocale();
#ifdef Q_OS_WIN
    if (local->mibEnum() == 0) {
        if (QTextCodec *table = QTextCodec::codecForName("windows-" + QByteArray::number(GetACP())))
            return table;
    }
#endif
    return local;
}

QTextCodec *codecOf(Encoding encoding)
{
    return encoding == Encoding::Windows1251 ? windows1251() : QTextCodec::codecForMib(kUtf8Mib);
}

QTextCodec *codecOf(const FileEncoding &encoding)
{
    return encoding ? codecOf(*encoding) : localCodec();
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

bool localIsUtf8()
{
    return localCodec()->mibEnum() == kUtf8Mib;
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Where the local encoding is not UTF-8 (Windows-1251 on a Russian Windows),
// text that is valid UTF-8 beyond ASCII is taken for UTF-8: a Russian text in
// Windows-1251 is practically never valid UTF-8 (its lower-case letters would
// each need two bytes from 0x80 to 0xBF after them), while UTF-8 read as
// Windows-1251 turns every Cyrillic letter into two wrong ones.
bool utf8ThoughNotLocal(const QByteArray &bytes)
{
    return !localIsUtf8() && !isAscii(bytes) && isUtf8(bytes.constData(), std::size_t(bytes.size()));
}

constexpr int kWindows1251Mib = 2251;

QString localName()
{
    const int mib = localCodec()->mibEnum();
    if (mib == kUtf8Mib)
        return name(Encoding::Utf8);
    if (mib == kWindows1251Mib)
        return name(Encoding::Windows1251);
    return QString::fromLatin1(localCodec()->name());
}

void warnRead(const QString &path)
{
    qWarning().noquote() << "Not valid" << localName() << "text, read as Windows-1251:" << path;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    return isUtf8(bytes.constData(), std::size_t(bytes.size()));
}

bool isLocalText(const QByteArray &bytes)
{
    QTextCodec *local = localCodec();
    if (local->mibEnum() == kUtf8Mib)
        return isValidUtf8(bytes);
    QTextCodec::ConverterState state;
    local->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

QString fileText(const QByteArray &bytes, const QString &path, FileEncoding *read)
{
    FileEncoding found;
    QString text;
    if (startsWithByteOrderMark(bytes)) {
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + kByteOrderMarkSize, bytes.size() - kByteOrderMarkSize);
        if (isUtf8(rest.constData(), std::size_t(rest.size()))) {
            found = Encoding::Utf8;
            text = QString::fromUtf8(rest.constData(), rest.size());
        } else {
            text = fileText(rest, path, &found);
        }
    } else if (utf8ThoughNotLocal(bytes)) {
        found = Encoding::Utf8;
        text = QString::fromUtf8(bytes.constData(), bytes.size());
    } else if (isLocalText(bytes)) {
        text = localCodec()->toUnicode(bytes);
    } else {
        warnRead(path);
        found = Encoding::Windows1251;
        text = windows1251()->toUnicode(bytes);
    }
    if (read)
        *read = found;
    return text;
}

QByteArray utf8FileText(const QByteArray &bytes, const QString &path, FileEncoding *read)
{
    if (read)
        read->reset();
    if (localIsUtf8() && !startsWithByteOrderMark(bytes) && isValidUtf8(bytes))
        return bytes;
    return fileText(bytes, path, read).toUtf8();
}

QString name(const FileEncoding &encoding)
{
    return encoding ? name(*encoding) : localName();
}

bool isUtf8(const FileEncoding &encoding)
{
    return codecOf(encoding)->mibEnum() == kUtf8Mib;
}

QByteArray encodeFile(const QString &text, const FileEncoding &encoding)
{
    if (!encoding)
        return localCodec()->fromUnicode(text);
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
