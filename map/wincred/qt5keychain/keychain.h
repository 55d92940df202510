#pragma once

// Password jobs over Windows' Credential Manager, one generic credential per
// service and key ("service/key"). The store answers at once, so a job ends
// from the event loop right after start(), as the desktop keyrings' jobs do.

#include <QObject>
#include <QString>

namespace QKeychain {

enum Error { NoError = 0, EntryNotFound, CouldNotDeleteEntry, AccessDeniedByUser, AccessDenied, NoBackendAvailable, NotImplemented, OtherError };

class Job : public QObject
{
    Q_OBJECT
public:
    ~Job() override;

    QString service() const { return m_service; }
    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    bool autoDelete() const { return m_autoDelete; }
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    void start();

signals:
    void finished(QKeychain::Job *job);

protected:
    explicit Job(const QString &service, QObject *parent);
    // Does the job against the store, setting the error when it fails.
    virtual void run() = 0;
    void fail(Error error, const QString &text);
    QString target() const;

private:
    void finish();

    QString m_service;
    QString m_key;
    bool m_autoDelete = true;
    Error m_error = NoError;
    QString m_errorString;
};

class ReadPasswordJob : public Job
{
    Q_OBJECT
public:
    explicit ReadPasswordJob(const QString &service, QObject *parent = nullptr) : Job(service, parent) { }
    QString textData() const { return m_text; }

protected:
    void run() override;

private:
    QString m_text;
};

class WritePasswordJob : public Job
{
    Q_OBJECT
public:
    explicit WritePasswordJob(const QString &service, QObject *parent = nullptr) : Job(service, parent) { }
    void setTextData(const QString &text) { m_text = text; }

protected:
    void run() override;

private:
    QString m_text;
};

class DeletePasswordJob : public Job
{
    Q_OBJECT
public:
    explicit DeletePasswordJob(const QString &service, QObject *parent = nullptr) : Job(service, parent) { }

protected:
    void run() override;
};

} // namespace QKeychain
