/*
 * Turns the password value found in the settings into the real password and back, with the
 * credential store behind it. Callers pass the stored value, which is empty, plain text or the
 * reference, and a password read or written is kept in one run-wide record that known() consults
 * before the store is asked. fromStored() and toStored() block in finish() on a local event loop,
 * while fetch(), moveIntoStore() and checkStore() start a job and return at once.
 */
#include "cproxypassword.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <qt5keychain/keychain.h>

const QString cProxyPassword::kReference = QStringLiteral("@credential-store:MapViewer/Proxy/Pass");

namespace {

// A store that needs the user to unlock it may take a while; past this the
// password counts as unavailable rather than freezing the program.
const int kStoreTimeoutMs = 60000;

// Together with entryKey() this names the store entry, so a changed organization or application
// name no longer finds a password stored earlier.
QString service()
{
    return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
}

QString entryKey()
{
    return QStringLiteral("MapViewer/Proxy/Pass");
}

// The password as this run knows it, for the value of the settings it
// belongs to: the one last written, or read from the store.
struct RunPassword
{
    bool valid = false;
    // Empty after the store failed to take the password, so that the empty settings value still
    // leads to it during this run.
    QString stored;
    QString password;
};

RunPassword &runPassword()
{
    static RunPassword known;
    return known;
}

void remember(const QString &stored, const QString &password)
{
    runPassword() = RunPassword { true, stored, password };
}

// Runs a credential-store job to its end. Keyboard and mouse input wait
// meanwhile, so the user cannot start a second command on top of this one.
bool finish(QKeychain::Job *job)
{
    // The caller still needs the job's error and text after it has finished. On true the caller
    // must delete the job; on false it must not touch it again.
    job->setAutoDelete(false);
    job->setKey(entryKey());
    bool done = false;
    QEventLoop loop;
    // The loop is the connection's context, so a job that ends after the timeout cannot run this
    // lambda on locals that are gone.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kStoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // If the job ended inside start(), quit() came before exec() and had no effect; entering the
    // loop then would wait for the timer.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        qWarning() << "The credential store did not answer in time";
        // Still running: it deletes itself when it ends.
        job->setAutoDelete(true);
        return false;
    }
    return true;
}

} // namespace

QString cProxyPassword::known(const QString &stored, bool *inStore)
{
    if (inStore)
        *inStore = false;
    // Anything but the reference and the empty value is an old plain-text password and is its own
    // answer.
    if (!stored.isEmpty() && stored != kReference)
        return stored;
    const RunPassword &run = runPassword();
    // The record counts only for the settings value it was made for. After a failed store write it
    // holds an empty value with the password, so known("") returns that password; once the
    // settings hold the reference, it no longer matches.
    if (run.valid && run.stored == stored)
        return run.password;
    if (inStore)
        *inStore = stored == kReference;
    return QString();
}

QString cProxyPassword::fromStored(const QString &stored, bool *unread)
{
    if (unread)
        *unread = false;
    bool inStore = false;
    const QString password = known(stored, &inStore);
    if (!inStore)
        return password;

    // Assumed unread until the read succeeds, so both the timeout and an error leave it set.
    if (unread)
        *unread = true;
    auto *job = new QKeychain::ReadPasswordJob(service());
    if (!finish(job))
        return QString();
    QString read;
    if (job->error() == QKeychain::NoError) {
        read = job->textData();
        remember(kReference, read);
        if (unread)
            *unread = false;
    } else {
        qWarning() << "Cannot read the proxy password from the credential store:" << job->errorString();
    }
    delete job;
    return read;
}

void cProxyPassword::fetch(QObject *context, std::function<void(bool read, const QString &password)> answer)
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(entryKey());
    // With context gone the lambda does not run at all, so the password is not remembered either.
    // The job is left to delete itself.
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job *finished) {
        auto *reader = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (reader->error() != QKeychain::NoError) {
            qWarning() << "Cannot read the proxy password from the credential store:" << reader->errorString();
            answer(false, QString());
            return;
        }
        remember(kReference, reader->textData());
        answer(true, reader->textData());
    });
    job->start();
}

QString cProxyPassword::toStored(const QString &password, const QString &previous, bool *remembered, QString *error)
{
    if (remembered)
        *remembered = true;
    if (password.isEmpty()) {
        // Replaces the record, or known() would go on returning the old password for an empty
        // settings value.
        remember(QString(), QString());
        // Touches the store only when it holds something of ours.
        if (previous == kReference) {
            auto *job = new QKeychain::DeletePasswordJob(service());
            if (finish(job)) {
                // An entry that is already missing is as good as removed, so it gives no warning.
                if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
                    qWarning() << "Cannot remove the proxy password from the credential store:" << job->errorString();
                delete job;
            }
        }
        return QString();
    }

    auto *job = new QKeychain::WritePasswordJob(service());
    job->setTextData(password);
    // Preset for the timeout, when finish() returns false and the job can no longer be asked for
    // its error.
    QString failure = QCoreApplication::translate("cProxyPassword", "the credential store did not answer in time");
    bool stored = finish(job);
    if (stored) {
        stored = job->error() == QKeychain::NoError;
        if (!stored) {
            failure = job->errorString();
            qWarning() << "Cannot put the proxy password into the credential store:" << failure;
        }
        delete job;
    }
    // Stored or not, the password is this run's from now on.
    const QString result = stored ? kReference : QString();
    remember(result, password);
    if (!stored) {
        if (remembered)
            *remembered = false;
        if (error)
            *error = failure;
    }
    return result;
}

void cProxyPassword::moveIntoStore(const QString &plain, const QString &group, const QString &key)
{
    // The text now on its way into the store. Settings are read often, and without this each read
    // during the write would start another job.
    static QString moving;
    if (plain.isEmpty() || plain == kReference || plain == moving)
        return;
    moving = plain;
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setKey(entryKey());
    job->setTextData(plain);
    QObject::connect(job, &QKeychain::Job::finished, job, [plain, group, key](QKeychain::Job *finished) {
        // A different text may have started its own move meanwhile; its mark must stay.
        if (moving == plain)
            moving.clear();
        if (finished->error() != QKeychain::NoError) {
            qWarning() << "The proxy password stays in the settings; the credential store did not take it:"
                       << finished->errorString();
            return;
        }
        QSettings settings;
        settings.beginGroup(group);
        // The user may have saved another password while the job ran; writing the reference now
        // would overwrite it.
        if (settings.value(key).toString() != plain)
            return;
        settings.setValue(key, kReference);
        settings.sync();
        remember(kReference, plain);
        qDebug() << "The proxy password moved from the settings into the credential store";
    });
    job->start();
}

void cProxyPassword::checkStore(QObject *context, std::function<void(bool available)> answer)
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(entryKey());
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job *finished) {
        // A missing entry still proves that the store answered, so it counts as available.
        answer(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
    });
    job->start();
}
