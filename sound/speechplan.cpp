/*
 * Works out which stops are spoken, what each says and which file it goes to, and later writes the
 * files back into the project. missingSounds() or forStop() plans without changing the project,
 * jobsOf() reduces a plan to one job per file, and applyFile() gives a file to the stops that
 * planned it. Plan entries hold ids beside their indexes, so an edit made between planning and
 * applying is noticed. New names are kept apart by a set of device-name keys that is carried
 * through one plan.
 */
#include "speechplan.h"

#include "exportrules.h"
#include "speech.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace speechplan {

namespace {

// Russian, Ukrainian and Belarusian letters in Latin ones, after the usual
// passport rules, lower case.
QString transliterated(QChar c)
{
    // Built once, pairing the two lists by position: a letter added to one needs its spelling at
    // the same place in the other. The hard and soft signs map to nothing and so vanish.
    static const QHash<QChar, QString> table = [] {
        const char16_t *cyrillic = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяіїєґў";
        const char *latin[]
            = { "a", "b", "v", "g", "d", "e", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p", "r", "s", "t",
                  "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya", "i", "yi", "ye", "g", "u" };
        QHash<QChar, QString> t;
        for (int i = 0; cyrillic[i]; ++i)
            t.insert(QChar(cyrillic[i]), QString::fromLatin1(latin[i]));
        return t;
    }();
    // The lookup ignores case and gives lower case; deviceSafeName() puts the capital back. A
    // character without an entry comes back unchanged.
    return table.value(c.toLower(), QString(c));
}

const int kMaximumLength = 48;

// The indexes must be valid, as at() does not check them for the caller. `file` is left empty for
// the caller to fill.
cSpeech speechOf(const cProject &project, int route, bool reverse, int stop, const QString &text)
{
    const cRoute &r = project.routes.at(route);
    cSpeech speech;
    speech.route = route;
    speech.routeId = r.id;
    speech.reverse = reverse;
    speech.stop = stop;
    speech.stopId = (reverse ? r.reverse : r.direct).stops.at(stop).id;
    speech.text = text.left(kMostSpokenCharacters);
    speech.shortened = text.size() > kMostSpokenCharacters;
    return speech;
}

// The stop's own earlier draft when it has one, else a new file.
QString fileFor(const cStop &stop, const QString &folder, const QString &text, QSet<QString> &taken)
{
    // Returned before `taken` is consulted: the draft's own name may well be in it, and
    // uniqueFile() would then turn a new take into a "_2" file.
    if (!stop.sound.isEmpty() && speech::isSpokenDraft(stop.sound))
        return QFileInfo(stop.sound).absoluteFilePath();
    return uniqueFile(folder, text, taken);
}

} // namespace

QString defaultFolder(const QString &projectFile)
{
    // Only works out the path; the folder is not created here.
    return QFileInfo(projectFile).absoluteDir().filePath(QStringLiteral("sounds"));
}

// "Площадь 1" becomes "Ploshchad_1": the soft sign disappears and the space turns into an
// underscore.
QString deviceSafeName(const QString &text)
{
    QString latin;
    for (const QChar c : text) {
        // Letters with accents lose them; Cyrillic is written in Latin.
        const QString t = transliterated(c) != QString(c) ? transliterated(c)
                                                          : QString(c).normalized(QString::NormalizationForm_KD);
        for (int i = 0; i < t.size(); ++i) {
            const QChar l = t.at(i);
            // The decomposed form of "é" is "e" and a combining accent; skipping the accent leaves
            // the "e".
            if (l.category() == QChar::Mark_NonSpacing)
                continue;
            // Only the first letter of a spelling takes the capital, so "Щ" gives "Shch". A run of
            // other characters becomes a single "_".
            if ((l >= QLatin1Char('a') && l <= QLatin1Char('z')) || (l >= QLatin1Char('A') && l <= QLatin1Char('Z'))
                || (l >= QLatin1Char('0') && l <= QLatin1Char('9')) || l == QLatin1Char('-'))
                latin += c.isUpper() && i == 0 ? l.toUpper() : l;
            else if (!latin.endsWith(QLatin1Char('_')))
                latin += QLatin1Char('_');
        }
    }
    // Cut before the ends are trimmed, so that a cut falling just after a "_" does not leave it at
    // the end.
    latin.truncate(kMaximumLength);
    while (latin.startsWith(QLatin1Char('_')) || latin.startsWith(QLatin1Char('-')))
        latin.remove(0, 1);
    while (latin.endsWith(QLatin1Char('_')) || latin.endsWith(QLatin1Char('-')))
        latin.chop(1);
    return latin.isEmpty() ? QStringLiteral("stop") : latin;
}

QString spokenText(const cStop &stop, bool fullName)
{
    // A full name of nothing but spaces counts as unset. The result is empty when the name that is
    // used is blank.
    return (fullName && !stop.full_name.trimmed().isEmpty() ? stop.full_name : stop.name).trimmed();
}

QSet<QString> takenDeviceNames(const cProject &project, const QString &folder)
{
    QSet<QString> taken;
    // Every route counts, not just those being spoken, so that a new draft does not take the
    // device name of a sound used elsewhere in the project.
    for (const cRoute &route : project.routes) {
        for (const exportplan::cSoundUse &use : exportplan::soundUses(route)) {
            if (!use.path.isEmpty())
                taken.insert(exportplan::deviceNameKey(use.path));
        }
    }
    // Files that no stop uses count too, hidden ones included, so a new draft does not replace
    // them. A folder that does not exist yet adds nothing.
    for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        taken.insert(exportplan::deviceNameKey(file));
    return taken;
}

QString uniqueFile(const QString &folder, const QString &text, QSet<QString> &taken)
{
    const QString base = deviceSafeName(text);
    QString name = base + QStringLiteral(".wav");
    // With "Vokzal.wav" and "Vokzal_2.wav" taken, the result is "Vokzal_3.wav".
    for (int n = 2; taken.contains(exportplan::deviceNameKey(name)); ++n)
        name = QStringLiteral("%1_%2.wav").arg(base).arg(n);
    // The file is not on disk yet, so only this entry keeps the next call of the same plan from
    // choosing the name again.
    taken.insert(exportplan::deviceNameKey(name));
    return QDir(folder).absoluteFilePath(name);
}

QList<cSpeech> missingSounds(const cProject &project, const QList<int> &routes, const QString &folder, bool fullNames,
    bool overwrite, int *unnamed)
{
    if (unnamed)
        *unnamed = 0;
    QSet<QString> taken = takenDeviceNames(project, folder);
    // Keyed by the whole text, not the shortened one: two long names that differ only after the
    // spoken part still get files of their own.
    QHash<QString, QString> fileOfText;
    QList<cSpeech> list;
    for (int route : routes) {
        for (const bool reverse : { false, true }) {
            const QList<cStop> &stops
                = (reverse ? project.routes.at(route).reverse : project.routes.at(route).direct).stops;
            for (int i = 0; i < stops.size(); ++i) {
                const cStop &stop = stops.at(i);
                if (!overwrite && !stop.sound.isEmpty())
                    continue;
                const QString text = spokenText(stop, fullNames);
                // Comes after the check for an existing sound, so the count holds only stops that
                // would otherwise have been spoken.
                if (text.isEmpty()) {
                    if (unnamed)
                        ++*unnamed;
                    continue;
                }
                cSpeech speech = speechOf(project, route, reverse, i, text);
                // The first stop with a text decides the file for all that say the same: its own
                // draft if it has one, else a new name. An older draft of a later stop is then not
                // used.
                if (!fileOfText.contains(text))
                    fileOfText.insert(text, fileFor(stop, folder, text, taken));
                speech.file = fileOfText.value(text);
                list << speech;
            }
        }
    }
    return list;
}

cSpeech forStop(const cProject &project, int route, bool reverse, int stop, const QString &folder, bool fullName)
{
    const cStop &s = (reverse ? project.routes.at(route).reverse : project.routes.at(route).direct).stops.at(stop);
    cSpeech speech = speechOf(project, route, reverse, stop, spokenText(s, fullName));
    QSet<QString> taken = takenDeviceNames(project, folder);
    speech.file = fileFor(s, folder, speech.text, taken);
    return speech;
}

int stopIndex(const cProject &project, const cSpeech &speech)
{
    // The route is not searched for: another id at the planned index gives -1. A stop is looked
    // for, but only in its own branch.
    if (speech.route < 0 || speech.route >= project.routes.size()
        || project.routes.at(speech.route).id != speech.routeId)
        return -1;
    const cRoute &route = project.routes.at(speech.route);
    const QList<cStop> &stops = (speech.reverse ? route.reverse : route.direct).stops;
    // Tried first, as it holds when nothing moved. A stop planned at 3 with one inserted before it
    // is found by the loop at 4.
    if (speech.stop >= 0 && speech.stop < stops.size() && stops.at(speech.stop).id == speech.stopId)
        return speech.stop;
    for (int i = 0; i < stops.size(); ++i) {
        if (stops.at(i).id == speech.stopId)
            return i;
    }
    return -1;
}

bool apply(cProject &project, const cSpeech &speech)
{
    const int index = stopIndex(project, speech);
    if (index < 0)
        return false;
    // operator[] gives a writable reference and detaches the shared list, so other copies of the
    // project keep their sounds.
    cRoute &route = project.routes[speech.route];
    (speech.reverse ? route.reverse : route.direct).stops[index].sound = speech.file;
    return true;
}

// The index in cSpeaker::fileSpoken() counts in this list, not in `speeches`: three stops sharing
// two files give jobs 0 and 1.
QList<cSpeaker::cJob> jobsOf(const QList<cSpeech> &speeches)
{
    QList<cSpeaker::cJob> jobs;
    QSet<QString> files;
    for (const cSpeech &speech : speeches) {
        if (!files.contains(speech.file)) {
            files.insert(speech.file);
            jobs.append({ speech.text, speech.file });
        }
    }
    return jobs;
}

int applyFile(cProject &project, const QList<cSpeech> &speeches, const QString &file)
{
    int applied = 0;
    for (const cSpeech &speech : speeches) {
        // The paths are compared as plain strings, so `file` must be spelled as in the plan. The
        // result counts stops, not files.
        if (speech.file == file && apply(project, speech))
            ++applied;
    }
    return applied;
}

void cRunOutcome::fileSpoken(const QString &file, bool ok, const QString &error)
{
    if (ok) {
        spokenFiles.insert(file);
        return;
    }
    failedFiles.insert(file);
    failures << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), error);
}

QStringList cRunOutcome::summary() const
{
    int failedStops = 0;
    int notReached = 0;
    int shortened = 0;
    // Counts stops, while the sets hold files: one failed file shared by three stops gives
    // "Failed: 3" with a single reason. A file in neither set was not reached.
    for (const cSpeech &speech : plan) {
        if (failedFiles.contains(speech.file))
            ++failedStops;
        else if (!spokenFiles.contains(speech.file))
            ++notReached;
        else if (speech.shortened)
            ++shortened;
    }
    const auto tr = [](const char *text) { return QCoreApplication::translate("speechplan", text); };
    QStringList lines { tr("Stops given a spoken sound: %1").arg(spoken) };
    if (shortened > 0)
        lines << tr("Names longer than %1 characters, only their beginning spoken: %2")
                     .arg(kMostSpokenCharacters)
                     .arg(shortened);
    if (unnamed > 0)
        lines << tr("Skipped, no name to speak: %1").arg(unnamed);
    if (failedStops > 0)
        lines << tr("Failed: %1").arg(failedStops) + QLatin1Char('\n') + failures.join(QLatin1Char('\n'));
    if (notReached > 0)
        lines << (reason.isEmpty() ? tr("Not spoken, the run was cancelled: %1") : tr("Not spoken: %1")).arg(notReached);
    if (!reason.isEmpty())
        lines << tr("The names could not be spoken:\n%1").arg(reason);
    return lines;
}

} // namespace speechplan
