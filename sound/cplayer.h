#pragma once

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Plays one sound file at a time on a thread of its own, so that the pages stay
// responsive. A request made while a sound plays is dropped with a warning.
class cPlayer : public QThread
{
    Q_OBJECT

public:
    // The output device comes from the command line ("/sound:N"), the default
    // device otherwise.
    explicit cPlayer(quint32 frequency, QObject *parent = nullptr);
    // Stops a playback that is still going and waits for the thread.
    ~cPlayer() override;

    void play(const QString &fileName);

    int device() const { return m_device; }

    // The device that the first "/sound:" argument chooses; -1 without one or
    // when it is malformed, with a warning in the log.
    static int deviceFromArguments(const QStringList &arguments);
    // Whether a command-line argument is the device option, in any letter case.
    static bool isDeviceOption(const QString &argument);

signals:
    void playFinished();

protected:
    void run() override;

private:
    void waitForEnd(quint32 stream);

    QRecursiveMutex m_mutex;
    QString m_fileName;
    quint32 m_frequency;
    qint32 m_device = -1;

    QMutex m_stopLock;
    QWaitCondition m_stopWake;
    bool m_stopping = false;
};
