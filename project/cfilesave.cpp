#include "cfilesave.h"

#include "projectfile.h"

#include "debuglog.h"
#include "safefile.h"

#include <QDebug>

#include <memory>

namespace {

// The file is written in pieces of this size, and a cancel is seen between two.
constexpr qint64 kPieceBytes = 1 << 20;

} // namespace

cFileSave::cFileSave(const cProject &project, const QString &path, const textencoding::FileEncoding &encoding)
    : m_project(project)
    , m_path(path)
    , m_encoding(encoding)
{
}

void cFileSave::cancel()
{
    m_cancel.store(true);
}

void cFileSave::run()
{
    if (!projectEncodable(m_project, m_encoding, m_error)) {
        qDebug().noquote() << "Project not saved in" << textencoding::name(m_encoding) + ":" << m_error;
        m_outcome = Outcome::Unencodable;
        return;
    }
    // The file is written while its text is read again, and put in the old
    // one's place only once the text is known to load: a text that does not
    // leaves the new file uncommitted, so that it goes.
    std::unique_ptr<storage::cOutput> file;
    bool written = false;
    cReloadFailure failure;
    const QByteArray bytes
        = projectFileBytes(m_project, m_encoding, &failure, &m_cancel, [&](const QByteArray &text) {
              // A second text replaces what the first one wrote.
              file.reset();
              file = std::make_unique<storage::cOutput>(m_path, true);
              written = file->open() && write(*file, text);
          });
    if (cancelled()) {
        m_outcome = Outcome::Cancelled;
        return;
    }
    if (bytes.isEmpty()) {
        stcrDebug() << "Project would not open again, not saved:" << failure.logged;
        m_outcome = Outcome::NotLoadable;
        m_error = failure.reason;
        return;
    }
    if (!written || !file->commit()) {
        m_outcome = Outcome::NotWritten;
        m_error = file->errorString();
        return;
    }
    m_outcome = Outcome::Saved;
}

bool cFileSave::write(storage::cOutput &file, const QByteArray &bytes)
{
    bool written = true;
    for (qint64 at = 0; written && !cancelled() && at < bytes.size(); at += kPieceBytes) {
        const qint64 piece = qMin(kPieceBytes, qint64(bytes.size()) - at);
        written = file.write(bytes.constData() + at, piece);
        if (m_progress)
            m_progress(at + piece, bytes.size());
    }
    return written;
}
