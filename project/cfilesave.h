#pragma once

#include "records.h"
#include "textencoding.h"

#include <QString>

#include <atomic>
#include <functional>

namespace storage {
class cOutput;
}

// Writes a project file from a copy of the project, apart from the project
// manager, so that the writing can run on a worker thread and be cancelled
// from another. The project manager then announces what became of it on the
// GUI thread (cProjectManager::finishSave).
//
// The file is written only once its text is known to load again, and it
// replaces the old file only when it is complete: a failed or cancelled save
// leaves the old file as it was.
class cFileSave
{
public:
    enum class Outcome {
        // The file holds the project.
        Saved,
        // Lua would not load the text again (error() says why); nothing written.
        NotLoadable,
        // A text of the project cannot be written in the file's encoding
        // (error() names it); nothing written.
        Unencodable,
        // The file could not be written in full (error() says why).
        NotWritten,
        // cancel() stopped the save before the file was replaced.
        Cancelled,
    };

    // The copy shares the project's data until either is changed. The file
    // is written in `encoding`.
    cFileSave(const cProject &project, const QString &path, const textencoding::FileEncoding &encoding = {});
    cFileSave(const cFileSave &) = delete;
    cFileSave &operator=(const cFileSave &) = delete;

    // Writes the file; once, on any thread.
    void run();
    // Stops a run() in progress on another thread as soon as it can, unless
    // the new file has already replaced the old one.
    void cancel();

    // Called on the save's thread after each piece of the file is written,
    // with the bytes written so far and the whole file's; set before run().
    void setProgress(std::function<void(qint64 written, qint64 total)> progress) { m_progress = std::move(progress); }

    const QString &path() const { return m_path; }
    const textencoding::FileEncoding &encoding() const { return m_encoding; }
    Outcome outcome() const { return m_outcome; }
    QString error() const { return m_error; }

private:
    bool cancelled() const { return m_cancel.load(); }
    // Whether all of `bytes` went into `file`, stopping early on a cancel.
    bool write(storage::cOutput &file, const QByteArray &bytes);

    const cProject m_project;
    const QString m_path;
    const textencoding::FileEncoding m_encoding;
    std::atomic<bool> m_cancel { false };
    std::function<void(qint64, qint64)> m_progress;
    Outcome m_outcome = Outcome::Cancelled;
    QString m_error;
};
