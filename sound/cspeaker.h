#pragma once

#include "speech.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>

// Speaks texts into WAV files on a thread of its own, one after another, so
// that the window stays responsive while a route's names are spoken.
class cSpeaker : public QThread
{
    Q_OBJECT

public:
    struct cJob
    {
        QString text;
        // Written whole or not at all; an existing file is replaced.
        QString path;
    };

    explicit cSpeaker(QObject *parent = nullptr);
    // Cancels a run that is going on and waits for it.
    ~cSpeaker() override;

    // Starts a run; ignored while one is going on.
    void speak(const QList<cJob> &jobs, const speech::cVoice &voice);
    // Ends the run after the file being spoken; the rest are not spoken.
    void cancel();

signals:
    // After each file: its place in the list and whether it was written,
    // with the reason when not.
    void fileSpoken(int index, bool ok, const QString &error);
    // At the end of every run: whether every file was written. `reason` says
    // why the run stopped early, when espeak-ng or the voice could not be
    // used at all; the files not reached are then not reported.
    void speakFinished(bool ok, const QString &reason);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QList<cJob> m_jobs;
    speech::cVoice m_voice;
    std::atomic<bool> m_cancel { false };
};
