#include "cspeechdialog.h"

#include "cplayer.h"
#include "cspeaker.h"

#include <QEvent>

cSpeechDialog::cSpeechDialog(cPlayer *player, QWidget *parent)
    : QDialog(parent)
    , m_player(player)
    , m_speaker(new cSpeaker(this))
{
    setupUi(this);
    rateSpin->setRange(speech::kMinimumRate, speech::kMaximumRate);
    tryText->setText(tr("Next stop: Central Market"));
    tryText->setCursorPosition(0);
    problemLabel->hide();

    const speech::cVoice stored = speech::storedVoice();
    QString error;
    for (const speech::cVoiceInfo &info : speech::voices(&error))
        voiceCombo->addItem(QStringLiteral("%1 (%2)").arg(info.description, info.name), info.name);
    if (voiceCombo->findData(stored.name) < 0)
        voiceCombo->addItem(stored.name, stored.name);
    voiceCombo->setCurrentIndex(voiceCombo->findData(stored.name));
    rateSpin->setValue(stored.rate);
    pitchSpin->setValue(stored.pitch);
    if (!error.isEmpty()) {
        problemLabel->setText(error);
        problemLabel->show();
        tryBtn->setEnabled(false);
    }

    connect(tryBtn, &QPushButton::clicked, this, &cSpeechDialog::tryVoice);
    connect(m_speaker, &cSpeaker::fileSpoken, this, &cSpeechDialog::trySpoken);
    connect(m_speaker, &cSpeaker::speakFinished, this, &cSpeechDialog::tryFinished);
}

speech::cVoice cSpeechDialog::voice() const
{
    return { voiceCombo->currentData().toString(), rateSpin->value(), pitchSpin->value() };
}

void cSpeechDialog::accept()
{
    speech::storeVoice(voice());
    QDialog::accept();
}

void cSpeechDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}

void cSpeechDialog::tryVoice()
{
    tryBtn->setEnabled(false);
    problemLabel->hide();
    m_speaker->speak({ { tryText->text(), m_tryFolder.filePath(QStringLiteral("try.wav")) } }, voice());
}

void cSpeechDialog::trySpoken(int, bool ok, const QString &error)
{
    if (ok) {
        m_player->play(m_tryFolder.filePath(QStringLiteral("try.wav")));
        return;
    }
    problemLabel->setText(error);
    problemLabel->show();
}

void cSpeechDialog::tryFinished(bool, const QString &reason)
{
    tryBtn->setEnabled(true);
    if (!reason.isEmpty()) {
        problemLabel->setText(reason);
        problemLabel->show();
    }
}
