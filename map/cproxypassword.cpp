#include "cproxypassword.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

const QString cProxyPassword::kReference = QStringLiteral("@credential-store:MapViewer/Proxy/Pass");

namespace {

// A store that needs the user to unlock it may take a while; past this the
// password counts as unavailable rather than freezing the program.
const int kStoreTimeoutMs = 60000;

QString service()
{
    return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
}

QString entryKey()
{
    return QStringLiteral("MapViewer/Proxy/Pass");
}

// This run's password when the credential store could not take it.
QString &sessionPassword()
{
    static QString password;
    return password;
}

// Runs a credential-store job to its end. Keyboard and mouse input wait
// meanwhile, so the user cannot start a second command on top of this one.
bool finish(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setKey(entryKey());
    bool done = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kStoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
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

QString cProxyPassword::fromStored(const QString &stored)
{
    if (stored.isEmpty())
        return sessionPassword();
    if (stored != kReference)
        return stored;

    auto *job = new QKeychain::ReadPasswordJob(service());
    if (!finish(job))
        return QString();
    QString password;
    if (job->error() == QKeychain::NoError)
        password = job->textData();
    else
        qWarning() << "Cannot read the proxy password from the credential store:" << job->errorString();
    delete job;
    return password;
}

QString cProxyPassword::toStored(const QString &password, const QString &previous, bool *remembered)
{
    sessionPassword().clear();
    if (remembered)
        *remembered = true;
    if (password.isEmpty()) {
        // Touches the store only when it holds something of ours.
        if (previous == kReference) {
            auto *job = new QKeychain::DeletePasswordJob(service());
            if (finish(job)) {
                if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
                    qWarning() << "Cannot remove the proxy password from the credential store:" << job->errorString();
                delete job;
            }
        }
        return QString();
    }

    auto *job = new QKeychain::WritePasswordJob(service());
    job->setTextData(password);
    bool stored = finish(job);
    if (stored) {
        stored = job->error() == QKeychain::NoError;
        if (!stored)
            qWarning() << "Cannot put the proxy password into the credential store:" << job->errorString();
        delete job;
    }
    if (stored)
        return kReference;
    sessionPassword() = password;
    if (remembered)
        *remembered = false;
    return QString();
}

void cProxyPassword::checkStore(QObject *context, std::function<void(bool available)> answer)
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(entryKey());
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job *finished) {
        answer(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
    });
    job->start();
}
