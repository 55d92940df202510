#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Speech synthesis with espeak-ng: draft announcements spoken from the stops'
// names. espeak-ng keeps one state for the whole process, so its calls are
// made one at a time, from any thread.
namespace speech {

// How names are spoken: an espeak-ng voice by its language ("ru", "en-us"),
// the rate in words per minute and the pitch from 0 to 100.
struct cVoice
{
    QString name;
    int rate;
    int pitch;
};

constexpr int kMinimumRate = 80;
constexpr int kMaximumRate = 450;

// The program speaks Russian (its translation is always installed), at
// espeak-ng's normal rate and pitch.
cVoice defaultVoice();
// The settings group "Speech": "Voice", "Rate" and "Pitch"; the defaults for
// what is missing or out of range.
cVoice storedVoice();
void storeVoice(const cVoice &voice);

struct cVoiceInfo
{
    QString name; // what cVoice::name takes, such as "ru"
    QString description; // espeak-ng's own name, such as "Russian"
};

// The voices espeak-ng has, ordered by name; empty, with the reason in
// `error`, when espeak-ng cannot start (its data missing).
QList<cVoiceInfo> voices(QString *error);

// Whether `voice` can speak: espeak-ng starts and has a voice of that name.
// false with the reason in `error`.
bool checkVoice(const cVoice &voice, QString *error);

// Speaks `text` into a WAV file (16-bit mono at espeak-ng's rate) that
// carries the program's mark. false with the reason in `error`.
bool synthesize(const QString &text, const cVoice &voice, QByteArray *wav, QString *error);

// Whether the file is a WAV file that synthesize() made, which may be
// spoken again in place; never true for a recording.
bool isSpokenDraft(const QString &path);

} // namespace speech
