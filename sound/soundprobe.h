#pragma once

#include <QString>

// Whether a file is a sound that the export's converter can read: first
// libsndfile, and for what it cannot read (MP3, AAC, ...) ffprobe, found
// where the converter finds ffmpeg and given a bounded time. Results are
// kept by path, size and modification time, so a project is probed once and
// a file that changed is probed again. Safe from any thread.
namespace soundprobe {

enum class Verdict {
    Sound,
    NotSound,
    // No ffprobe, or it took too long: nothing can be said.
    Unknown,
};

// `reason` gets why a file is no sound, or why it could not be told.
Verdict probe(const QString &path, QString *reason = nullptr);

// How long ffprobe may take for one file.
constexpr int kProbeMilliseconds = 10000;

// For tests: forgets every result, and how many times ffprobe ran.
void forget();
int ffprobeRuns();

} // namespace soundprobe
