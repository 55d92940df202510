#pragma once

#include "cspeaker.h"
#include "records.h"

#include <QList>
#include <QSet>
#include <QString>

// Which stops get a spoken draft of their name, and under which file names,
// worked out apart from any dialog so that the editor and the command-line
// tool speak alike.
namespace speechplan {

// One stop to speak: where it is, what it says and the file it gets.
struct cSpeech
{
    int route = -1; // index in the project
    QUuid routeId;
    bool reverse = false;
    int stop = -1; // index in its branch
    QUuid stopId;
    QString text;
    // The name was longer than kMostSpokenCharacters and only its
    // beginning is spoken.
    bool shortened = false;
    QString file; // absolute
};

// The most of a name that is spoken: a stop's name is a few words, and
// espeak-ng's output grows with the text (80 KB of text gives 236 MB of sound).
constexpr int kMostSpokenCharacters = 500;

// The folder for spoken sounds: "sounds" beside the project file.
QString defaultFolder(const QString &projectFile);

// A file name for the text that the device's card can hold and its scripts
// can name in any encoding: Cyrillic written in Latin letters, then only
// Latin letters, digits, "_" and "-"; "stop" when nothing is left.
QString deviceSafeName(const QString &text);

// What a stop says: its full name when asked for and set, else its name.
QString spokenText(const cStop &stop, bool fullName);

// The device names (case folded, as the export compares them) that the
// project's sounds and the files in `folder` have already.
QSet<QString> takenDeviceNames(const cProject &project, const QString &folder);

// A file in `folder` for `text` whose device name is not in `taken`: the safe
// name, else that name followed by "_2", "_3" and so on. Its device name is
// added to `taken`.
QString uniqueFile(const QString &folder, const QString &text, QSet<QString> &taken);

// The stops of both branches of `routes` (project indexes) that have no
// sound, or every stop when `overwrite` is set; stops without a name are
// left out, and counted in `*unnamed` when given. Stops that say the same
// share a file. A stop whose sound is a draft spoken earlier
// (speech::isSpokenDraft) is spoken again into it; no other file is ever
// chosen twice or replaced.
QList<cSpeech> missingSounds(const cProject &project, const QList<int> &routes, const QString &folder, bool fullNames,
    bool overwrite, int *unnamed = nullptr);

// The one stop, spoken whatever sound it has.
cSpeech forStop(const cProject &project, int route, bool reverse, int stop, const QString &folder, bool fullName);

// Where the stop of `speech` stands now in its branch: the index the plan
// took, or where the stop went since; -1 when its route or the stop is gone.
int stopIndex(const cProject &project, const cSpeech &speech);
// Gives the stop its spoken file; false when the stop is no longer there.
bool apply(cProject &project, const cSpeech &speech);

// What to speak for `speeches`: each file once, in their order.
QList<cSpeaker::cJob> jobsOf(const QList<cSpeech> &speeches);
// Gives every stop of `speeches` that says into `file` that file; how many
// were there still.
int applyFile(cProject &project, const QList<cSpeech> &speeches, const QString &file);

// What a run over `plan` did, as the editor and the command-line tool report it.
struct cRunOutcome
{
    QList<cSpeech> plan;
    // Stops left out for having no name.
    int unnamed = 0;
    // Stops that got their spoken file.
    int spoken = 0;
    QSet<QString> spokenFiles;
    QSet<QString> failedFiles;
    // "file: why", one for each file that failed.
    QStringList failures;
    // Why the run as a whole failed; empty when it did not.
    QString reason;

    void fileSpoken(const QString &file, bool ok, const QString &error);
    bool failed() const { return !failedFiles.isEmpty() || !reason.isEmpty(); }
    // The stops spoken, those skipped without a name, those that failed with
    // the reasons, and those a cancel (or the run's failure) left unspoken,
    // a line each, in the user's language.
    QStringList summary() const;
};

} // namespace speechplan
