#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text encodings of the program's files. The files are read and written in
// the system's local 8-bit encoding, which is UTF-8 on Linux; the files that
// the program was first used with come from Windows in Windows-1251, and the
// device's memory card has always received its scripts in that encoding.
namespace textencoding {

enum class Encoding { Windows1251, Utf8 };

// Whether `bytes` are valid text in the local 8-bit encoding.
bool isLocalText(const QByteArray &bytes);
// Whether `bytes` are strict UTF-8: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
bool isValidUtf8(const QByteArray &bytes);

// The encoding a file is written in; none is the local 8-bit encoding.
using FileEncoding = std::optional<Encoding>;

// The text of the file at `path` (for the log) as the readers of project
// files, route scripts and event lists take it. A UTF-8 byte-order mark at
// the start, as Windows editors write one, is skipped, and the UTF-8 after it
// read as such. Where the local encoding is not UTF-8, valid UTF-8 beyond
// ASCII is read as UTF-8 too. Bytes that are not valid in the local encoding
// are read as Windows-1251, and a warning naming the file says so; valid ones
// are taken as they stand. `read`, when given, is set to the encoding the
// text was read in, so that the file can be written back in it.
QString fileText(const QByteArray &bytes, const QString &path, FileEncoding *read = nullptr);
// The same as UTF-8 bytes, which the readers of the Lua forms take whatever
// the local encoding, so that no character is lost on the way: `bytes` itself
// when they are valid UTF-8 in a UTF-8 locale.
QByteArray utf8FileText(const QByteArray &bytes, const QString &path, FileEncoding *read = nullptr);

// The name of a file's encoding: the local one's ("UTF-8" on Linux,
// "Windows-1251" on a Russian Windows).
QString name(const FileEncoding &encoding);
// `text` in a file's encoding, without a byte-order mark.
QByteArray encodeFile(const QString &text, const FileEncoding &encoding);
int firstUnencodable(const QString &text, const FileEncoding &encoding);
// Whether the encoding is UTF-8, which holds every character.
bool isUtf8(const FileEncoding &encoding);

// "Windows-1251" or "UTF-8".
QString name(Encoding encoding);
// The encoding that `name` names, in any letter case; false for another name.
bool fromName(const QString &name, Encoding &encoding);

// The index of the first character of `text` that `encoding` cannot hold,
// or -1 when it holds them all.
int firstUnencodable(const QString &text, Encoding encoding);
// `text` in `encoding`; characters it cannot hold become "?".
QByteArray encode(const QString &text, Encoding encoding);

} // namespace textencoding
