#include "clogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QMetaType>
#include <QPair>
#include <QStandardPaths>
#include <QVector>

#include <cstdlib>
#include <mutex>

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

// The loggers that take messages, each with the messages raised and not
// yet written, in the order in which they were raised, from every thread.
// The first one of a batch wakes the loggers' thread through the relay's
// queued signal; that delivery writes them all with one write and one
// flush, so that a reading that logs hundreds of thousands of lines costs
// one delivery per batch, not per line.
struct cLoggers
{
    std::mutex mutex;
    QHash<cLogger *, QVector<QPair<QtMsgType, QString>>> pending;
};

cLoggers &loggers()
{
    static cLoggers all;
    return all;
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
    {
        const std::lock_guard<std::mutex> lock(loggers().mutex);
        loggers().pending.insert(this, {});
    }
    qInstallMessageHandler(messageHandler);
}

cLogger::~cLogger()
{
    qInstallMessageHandler(nullptr);
    {
        // Messages still waiting are not written, as a queued line would not be.
        const std::lock_guard<std::mutex> lock(loggers().mutex);
        loggers().pending.remove(this);
    }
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
    case QtInfoMsg: {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(loggers().mutex);
            for (auto &messages : loggers().pending) {
                wake = wake || messages.isEmpty();
                messages.append({ type, msg });
            }
        }
        if (wake)
            emit logRelay.log(type, msg);
        break;
    }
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
    // The relay only wakes the logger; the messages are those waiting.
    Q_UNUSED(type)
    Q_UNUSED(msg)
    QVector<QPair<QtMsgType, QString>> batch;
    {
        const std::lock_guard<std::mutex> lock(loggers().mutex);
        batch.swap(loggers().pending[this]);
    }
    if (!m_logFile.isOpen() || batch.isEmpty())
        return;
    const QByteArray stamp = timeText();
    QByteArray lines;
    for (const auto &message : batch) {
        const QByteArray text = message.second.toLocal8Bit();
        const char *word = typeWord(message.first);
        lines.append(stamp).append(' ').append(word).append("  ").append(text).append('\n');
        // Pieces of a few MiB, each written and flushed, keep a long batch
        // from holding all its text at once.
        if (lines.size() >= (4 << 20)) {
            m_logFile.write(lines);
            m_logFile.flush();
            lines.clear();
        }
    }
    m_logFile.write(lines);
    m_logFile.flush();
}

} // namespace logger
