/*
 * Saves a project in a given encoding through three stages, each of which can end the save:
 * checking that the encoding can hold it, building bytes that would load again, and writing them
 * in pieces. run() takes them in that order and leaves the result in the outcome and error text.
 * The cancel flag is first looked at once the encoding check has passed.
 */
#include "cfilesave.h"

#include "projectfile.h"

#include "debuglog.h"
#include "safefile.h"

#include <QDebug>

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
    const QByteArray bytes = loadableText();
    if (cancelled()) {
        m_outcome = Outcome::Cancelled;
        return;
    }
    if (m_outcome == Outcome::NotLoadable)
        return;
    write(bytes);
}

QByteArray cFileSave::loadableText()
{
    cReloadFailure failure;
    const QByteArray bytes = projectFileBytes(m_project, m_encoding, &failure, &m_cancel);
    // Empty bytes after a cancel are no refusal, so run() reports that case itself.
    if (bytes.isEmpty() && !cancelled()) {
        stcrDebug() << "Project would not open again, not saved:" << failure.logged;
        m_outcome = Outcome::NotLoadable;
        m_error = failure.reason;
    }
    return bytes;
}

void cFileSave::write(const QByteArray &bytes)
{
    storage::cOutput file(m_path, true);
    bool written = file.open();
    for (qint64 at = 0; written && !cancelled() && at < bytes.size(); at += kPieceBytes) {
        // The last piece is the remainder: 2,500,000 bytes go as 1,048,576 twice, then 402,848.
        const qint64 piece = qMin(kPieceBytes, qint64(bytes.size()) - at);
        written = file.write(bytes.constData() + at, piece);
        if (m_progress)
            m_progress(at + piece, bytes.size());
    }
    if (cancelled()) {
        // Without a commit the old file stays, and the new one goes.
        m_outcome = Outcome::Cancelled;
        return;
    }
    // A cancel arriving from here on is no longer seen, and the commit goes ahead.
    if (!written || !file.commit()) {
        m_outcome = Outcome::NotWritten;
        m_error = file.errorString();
        return;
    }
    m_outcome = Outcome::Saved;
}
