/*
 * Speaks a list of texts on a worker thread and writes each as a WAV file. speak() stores jobs and
 * voice under the mutex, and run() copies them out before working. A job that fails is reported
 * and the next one still runs.
 */
#include "cspeaker.h"

#include "safefile.h"

#include <QDebug>

cSpeaker::cSpeaker(QObject *parent)
    : QThread(parent)
{
}

cSpeaker::~cSpeaker()
{
    cancel();
    wait();
}

void cSpeaker::speak(const QList<cJob> &jobs, const speech::cVoice &voice)
{
    if (isRunning())
        return;
    QMutexLocker lock(&m_mutex);
    m_jobs = jobs;
    m_voice = voice;
    // Cleared before start(), so a cancel left from an earlier run does not end this one.
    m_cancel = false;
    start();
}

void cSpeaker::cancel()
{
    m_cancel = true;
}

void cSpeaker::run()
{
    QList<cJob> jobs;
    speech::cVoice voice;
    {
        QMutexLocker lock(&m_mutex);
        jobs = m_jobs;
        voice = m_voice;
    }
    QString reason;
    // Checked once up front, so an unusable voice gives one reason instead of a failure for each
    // job.
    if (!jobs.isEmpty() && !speech::checkVoice(voice, &reason)) {
        qWarning() << "Speech cannot start:" << reason;
        emit speakFinished(false, reason);
        return;
    }
    bool ok = true;
    for (int i = 0; i < jobs.size(); ++i) {
        if (m_cancel) {
            ok = false;
            break;
        }
        const cJob &job = jobs.at(i);
        QByteArray wav;
        QString error;
        bool written = speech::synthesize(job.text, voice, &wav, &error);
        if (written) {
            written = storage::writeFile(job.path, wav, &error);
        }
        if (!written)
            qWarning() << "Speech not written:" << job.path << error;
        ok = ok && written;
        emit fileSpoken(i, written, error);
    }
    emit speakFinished(ok, QString());
}
