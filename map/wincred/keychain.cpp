/*
 * Implements the password jobs on the Windows credential functions. start() defers to the event
 * loop, where finish() calls the subclass's run(), emits finished() and then schedules deletion if
 * that is still wanted. A run() that fails records the error through fail(), and receivers of
 * finished() read it from the job.
 */
#include "qt5keychain/keychain.h"

#include <QTimer>

#include <windows.h>
#include <wincred.h>

namespace QKeychain {

namespace {

QString systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the function stores a buffer of its own in text, hence the cast of the
    // pointer's address; LocalFree() releases it. If no message is found, text stays null and the
    // result reads like "error 5".
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return message;
}

} // namespace

Job::Job(const QString &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

Job::~Job() = default;

void Job::start()
{
    QTimer::singleShot(0, this, &Job::finish);
}

void Job::finish()
{
    run();
    emit finished(this);
    // Looked up after the signal, so a receiver can still change it, but must not delete the job
    // directly.
    if (m_autoDelete)
        deleteLater();
}

void Job::fail(Error error, const QString &text)
{
    m_error = error;
    m_errorString = text;
}

QString Job::target() const
{
    return m_service + QLatin1Char('/') + m_key;
}

void ReadPasswordJob::run()
{
    const std::wstring name = target().toStdWString();
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        fail(code == ERROR_NOT_FOUND ? EntryNotFound : OtherError, systemMessage(code));
        return;
    }
    // Written by WritePasswordJob as UTF-16.
    m_text = QString::fromUtf16(reinterpret_cast<const ushort *>(credential->CredentialBlob),
        int(credential->CredentialBlobSize / sizeof(ushort)));
    // The text was copied above, so the credential's memory can go.
    CredFree(credential);
}

void WritePasswordJob::run()
{
    std::wstring name = target().toStdWString();
    std::wstring user = service().toStdWString();
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = &name[0];
    credential.UserName = &user[0];
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // In bytes and without a terminator: "abc" gives 6, which ReadPasswordJob divides back into 3
    // characters.
    credential.CredentialBlobSize = DWORD(m_text.size() * sizeof(ushort));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<ushort *>(m_text.utf16()));
    if (!CredWriteW(&credential, 0))
        fail(OtherError, systemMessage(GetLastError()));
}

void DeletePasswordJob::run()
{
    const std::wstring name = target().toStdWString();
    if (!CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD code = GetLastError();
        fail(code == ERROR_NOT_FOUND ? EntryNotFound : CouldNotDeleteEntry, systemMessage(code));
    }
}

} // namespace QKeychain
