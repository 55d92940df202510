/*
 * Plays one sound file per run of the thread: play() stores the name and starts the thread, and
 * run() takes the stream from opening to release before emitting playFinished(). The device is
 * picked once, at construction, from the command line. The destructor and the wait loop share
 * m_stopping under m_stopLock, so destroying the player cuts a sound short.
 */
#include "cplayer.h"

#include "audio.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

namespace {
// The end of a sound is found by polling, so playFinished() can come about this much late.
const unsigned long kPollMs = 300;
}

cPlayer::cPlayer(quint32 frequency, QObject *parent)
    : QThread(parent)
    , m_frequency(frequency)
{
    qDebug() << "BASS Ver:" << audio::version();
    m_device = deviceFromArguments(QCoreApplication::arguments());
    qDebug() << tr("BASS is using device:") << m_device;
}

cPlayer::~cPlayer()
{
    // Terminating the thread could leave it inside the audio system with its
    // locks held; the wait loop sees the flag at once instead.
    {
        QMutexLocker locker(&m_stopLock);
        m_stopping = true;
        m_stopWake.wakeAll();
    }
    wait();
}

// The first matching option decides, even a malformed one: "/sound:2" gives 2, while "/sound:2:1"
// splits into three parts and gives -1, the default output.
int cPlayer::deviceFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!isDeviceOption(argument))
            continue;
        const QStringList parts = argument.split(QLatin1Char(':'));
        if (parts.size() != 2) {
            qWarning() << tr("Error in setting sound device (param)");
            return -1;
        }
        bool ok = false;
        const int device = parts.at(1).toInt(&ok, 10);
        if (!ok) {
            qWarning() << tr("Error in setting sound device (convert)");
            return -1;
        }
        return device;
    }
    return -1;
}

bool cPlayer::isDeviceOption(const QString &argument)
{
    return argument.startsWith(QLatin1String("/sound:"), Qt::CaseInsensitive);
}

void cPlayer::play(const QString &fileName)
{
    if (isRunning()) {
        qWarning() << tr("Sound is already playing");
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_fileName = fileName;
    }
    start(QThread::InheritPriority);
}

// One playback. Every step runs even when an earlier one failed, so that the
// log shows each result and the output is always closed again.
void cPlayer::run()
{
    // Opened here because an output belongs to the thread that opens it.
    const bool opened = audio::openOutput(m_device, m_frequency);
    qDebug() << "BASS_Init:" << int(opened) << audio::errorCode();

    QString fileName;
    {
        QMutexLocker locker(&m_mutex);
        fileName = m_fileName;
    }
    const QByteArray encodedName = audio::encodeFileName(fileName);
    const quint32 stream = audio::createFileStream(encodedName.constData());
    qDebug() << stream << audio::errorCode();

    audio::start(stream);
    qDebug() << "BASS_ChannelPlay:" << audio::errorCode();

    // After a failed start the stream is not active, so this returns at once.
    waitForEnd(stream);
    audio::freeStream(stream);
    audio::closeOutput();
    emit playFinished();
}

void cPlayer::waitForEnd(quint32 stream)
{
    // Held from the flag's test until wait() releases it, so the destructor's wake cannot fall in
    // between and be missed.
    QMutexLocker locker(&m_stopLock);
    while (!m_stopping && audio::isActive(stream))
        m_stopWake.wait(&m_stopLock, kPollMs);
}
