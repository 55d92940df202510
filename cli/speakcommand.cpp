#include "commands.h"

#include "cprojectmanager.h"
#include "cspeaker.h"
#include "speechplan.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace commands {

namespace {

// Removes the spoken files that were not there before, and the folder when
// it was made for them and is empty now.
void removeSpoken(const QStringList &fresh, const QString &folder, bool folderMade)
{
    for (const QString &file : fresh)
        QFile::remove(file);
    if (folderMade)
        QDir().rmdir(folder);
}

} // namespace

int speak(const cCommandLine::cArguments &arguments)
{
    speech::cVoice voice = speech::storedVoice();
    if (arguments.options.contains(QStringLiteral("voice")))
        voice.name = arguments.options.value(QStringLiteral("voice"));
    QString reason;
    if (!speech::checkVoice(voice, &reason)) {
        cCommandLine::error(reason);
        return cCommandLine::Failure;
    }

    cProjectManager manager;
    QList<int> chosen;
    if (!openWithRoutes(manager, arguments, chosen))
        return cCommandLine::Failure;
    // Before anything is spoken: the sounds of a project that is then not
    // saved would be left behind.
    const QString output = arguments.options.value(QStringLiteral("output"));
    if (!canSaveTo(output))
        return cCommandLine::Failure;
    const QString folder = QFileInfo(arguments.options.contains(QStringLiteral("sounds"))
            ? arguments.options.value(QStringLiteral("sounds"))
            : speechplan::defaultFolder(output))
                               .absoluteFilePath();
    const bool folderMade = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        cCommandLine::error(cCommandLine::tr("cannot create %1").arg(QDir::toNativeSeparators(folder)));
        return cCommandLine::Failure;
    }

    speechplan::cRunOutcome outcome;
    outcome.plan = speechplan::missingSounds(manager.project(), chosen, folder, false,
        arguments.options.contains(QStringLiteral("overwrite")), &outcome.unnamed);
    const QList<speechplan::cSpeech> &plan = outcome.plan;
    const QList<cSpeaker::cJob> jobs = speechplan::jobsOf(plan);
    // A draft spoken earlier is spoken again into its file, which stays.
    QStringList fresh;
    for (const cSpeaker::cJob &job : jobs) {
        if (!QFileInfo::exists(job.path))
            fresh << job.path;
    }
    bool success = true;
    if (!jobs.isEmpty()) {
        cSpeaker speaker;
        QEventLoop loop;
        // The reports come from the speaker's thread; the loop as their
        // receiver brings them to this one, where the project lives.
        QObject::connect(&speaker, &cSpeaker::fileSpoken, &loop, [&](int index, bool ok, const QString &error) {
            const QString file = QDir::toNativeSeparators(jobs.at(index).path);
            outcome.fileSpoken(jobs.at(index).path, ok, error);
            if (!ok) {
                cannotWrite(file, error);
                return;
            }
            cProject spoken = manager.project();
            outcome.spoken += speechplan::applyFile(spoken, plan, jobs.at(index).path);
            manager.document()->replaceProject(spoken);
            cCommandLine::error(cCommandLine::tr("spoke %1 of %2: %3")
                                    .arg(QString::number(index + 1), QString::number(jobs.size()), file));
            if (std::any_of(plan.begin(), plan.end(), [&](const speechplan::cSpeech &s) {
                    return s.shortened && s.file == jobs.at(index).path;
                })) {
                cCommandLine::error(cCommandLine::tr("%1: only the first %2 characters of the name were spoken")
                                        .arg(file, QString::number(speechplan::kMostSpokenCharacters)));
            }
        });
        QObject::connect(&speaker, &cSpeaker::speakFinished, &loop, [&](bool ok, const QString &why) {
            // Said at once, and again in the summary.
            if (!why.isEmpty())
                cCommandLine::error(why);
            outcome.reason = why;
            success = ok;
            loop.quit();
        });
        speaker.speak(jobs, voice);
        loop.exec();
    }
    // What the editor's summary says, once the run is over.
    cCommandLine::print(outcome.summary().join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (!saveTo(manager, output)) {
        removeSpoken(fresh, folder, folderMade);
        return cCommandLine::Failure;
    }
    return success ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
