#include "clogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMetaType>
#include <QStandardPaths>

#include <cstdlib>

namespace logger {

cLogMessage logRelay;

void cLogMessage::writeToLog(QtMsgType msgType, QString msg)
{
    emit log(msgType, msg);
}

namespace {

const char *typeWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "ERROR";
    case QtInfoMsg:
        return "INFO";
    }
    return "";
}

QString logFileName(const QString &baseName, const QDateTime &start, int attempt)
{
    QString name = QStringLiteral("%1__%2").arg(baseName, start.toString(QStringLiteral("yyyy-MM-dd__hh_mm_ss")));
    // A second run started within the same second gets a numbered name of its
    // own, so that neither run's lines are lost.
    if (attempt > 1)
        name += QStringLiteral("__%1").arg(attempt);
    return name + QStringLiteral(".log");
}

} // namespace

cLogger::cLogger(QObject *parent, const QString &path, bool dated)
    : QObject(parent)
    , m_logPath(path)
    , m_dated(dated)
{
    openLogFile();
    qRegisterMetaType<QtMsgType>("QtMsgType");
    connect(&logRelay, &cLogMessage::log, this, &cLogger::log, Qt::QueuedConnection);
    qInstallMessageHandler(messageHandler);
}

cLogger::~cLogger()
{
    qInstallMessageHandler(nullptr);
    if (m_logFile.isOpen())
        m_logFile.close();
}

void cLogger::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    switch (type) {
    case QtDebugMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
    case QtInfoMsg:
        emit logRelay.log(type, msg);
        break;
    default:
        return;
    }
    if (type == QtFatalMsg)
        std::abort();
}

QString cLogger::logDirectory(bool dated)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs/");
    if (dated)
        dir += QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('/');
    return dir;
}

QString cLogger::fileName() const
{
    return m_logFile.fileName();
}

bool cLogger::isOpen() const
{
    return m_logFile.isOpen();
}

void cLogger::openLogFile()
{
    if (m_logFile.isOpen())
        m_logFile.close();

    const QString baseName = QCoreApplication::applicationName().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    const QDateTime start = QDateTime::currentDateTime();

    QString dir;
    bool pathIsFile = false;
    if (m_logPath.isEmpty()) {
        dir = logDirectory(m_dated);
        qDebug() << dir;
        qDebug() << dir + logFileName(baseName, start, 1);
        if (!QDir(dir).exists())
            qDebug() << "DIR create:" << QDir().mkpath(dir);
    } else if (QFileInfo(m_logPath).isDir()) {
        dir = QDir(m_logPath).absolutePath() + QLatin1Char('/');
    } else {
        pathIsFile = true;
    }

    if (pathIsFile) {
        m_logFile.setFileName(m_logPath);
        m_logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    } else {
        // NewOnly creates the file atomically: a name taken by another run in
        // the same second moves this run on to the next number.
        for (int attempt = 1; attempt <= 100; ++attempt) {
            m_logFile.setFileName(dir + logFileName(baseName, start, attempt));
            if (m_logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
                break;
            if (!m_logFile.exists())
                break;
        }
    }

    if (m_logFile.isOpen())
        qDebug() << "Logs:" << m_logFile.fileName();
    else
        qDebug() << "No logs to file:" << m_logFile.fileName();
}

QByteArray cLogger::timeText()
{
    // Turning the clock into local time reads the time-zone rules every time,
    // which cost more than writing the line; the text changes once a second.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = QDateTime::fromMSecsSinceEpoch(second * 1000).time().toString(Qt::TextDate).toLocal8Bit();
    }
    return m_stamp;
}

void cLogger::log(const QtMsgType &type, const QString &msg)
{
    if (!m_logFile.isOpen())
        return;
    // One piece of memory and one write per line: a project's opening logs
    // tens of thousands of them.
    const QByteArray text = msg.toLocal8Bit();
    const char *word = typeWord(type);
    QByteArray line;
    line.reserve(m_stamp.size() + int(qstrlen(word)) + text.size() + 4);
    line.append(timeText()).append(' ').append(word).append("  ").append(text).append('\n');
    m_logFile.write(line);
    m_logFile.flush();
}

} // namespace logger
