#pragma once

#include <QFile>
#include <QObject>
#include <QString>

namespace logger {

// Carries messages from whatever thread raised them to the logger's thread.
class cLogMessage : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void writeToLog(QtMsgType msgType, QString msg);

signals:
    void log(QtMsgType msgType, QString msg);
};

extern cLogMessage logRelay;

// Writes every message of the process as one time-stamped line of a log file
// of its own per run.
class cLogger : public QObject
{
    Q_OBJECT

public:
    // An empty path chooses the default directory; a path naming a directory
    // puts the log file there; any other path is the log file itself.
    cLogger(QObject *parent, const QString &path, bool dated);
    ~cLogger() override;

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    static QString logDirectory(bool dated);

    // The file lines go to; empty or closed when the run has no log.
    QString fileName() const;
    bool isOpen() const;

private slots:
    void log(const QtMsgType &type, const QString &msg);

private:
    void openLogFile();
    QByteArray timeText();

    QFile m_logFile;
    QString m_logPath;
    bool m_dated;
    // The time of the lines, formatted once per second of the clock.
    qint64 m_stampSecond = -1;
    QByteArray m_stamp;
};

} // namespace logger
