/*
 * Fills the widgets from the stored voice and lets the user hear the choice before keeping it.
 * Both a trial and accept() take their values from voice(), so a trial uses what the widgets show,
 * stored or not. tryVoice() starts the speaker, whose signals do the rest: trySpoken() plays the
 * file or shows its error, and tryFinished() ends the trial.
 */
#include "cspeechdialog.h"
#include "ui_cspeechdialog.h"

#include "cplayer.h"
#include "cspeaker.h"

#include <QEvent>

cSpeechDialog::cSpeechDialog(cPlayer *player, QWidget *parent)
    : QDialog(parent)
    , m_player(player)
    , m_speaker(new cSpeaker(this))
    , ui(std::make_unique<Ui::cSpeechDialog>())
{
    ui->setupUi(this);
    ui->rateSpin->setRange(speech::kMinimumRate, speech::kMaximumRate);
    ui->tryText->setText(tr("Next stop: Central Market"));
    ui->tryText->setCursorPosition(0);
    ui->problemLabel->hide();

    const speech::cVoice stored = speech::storedVoice();
    QString error;
    for (const speech::cVoiceInfo &info : speech::voices(&error))
        ui->voiceCombo->addItem(QStringLiteral("%1 (%2)").arg(info.description, info.name), info.name);
    // A stored voice missing from the list is added under its bare name. Otherwise findData()
    // below would give -1, leaving nothing selected, and OK would store an empty name.
    if (ui->voiceCombo->findData(stored.name) < 0)
        ui->voiceCombo->addItem(stored.name, stored.name);
    ui->voiceCombo->setCurrentIndex(ui->voiceCombo->findData(stored.name));
    ui->rateSpin->setValue(stored.rate);
    ui->pitchSpin->setValue(stored.pitch);
    if (!error.isEmpty()) {
        ui->problemLabel->setText(error);
        ui->problemLabel->show();
        ui->tryBtn->setEnabled(false);
    }

    connect(ui->tryBtn, &QPushButton::clicked, this, &cSpeechDialog::tryVoice);
    connect(m_speaker, &cSpeaker::fileSpoken, this, &cSpeechDialog::trySpoken);
    connect(m_speaker, &cSpeaker::speakFinished, this, &cSpeechDialog::tryFinished);
}

// Defined here because unique_ptr needs the complete Ui::cSpeechDialog to delete it.
cSpeechDialog::~cSpeechDialog() = default;

speech::cVoice cSpeechDialog::voice() const
{
    return { ui->voiceCombo->currentData().toString(), ui->rateSpin->value(), ui->pitchSpin->value() };
}

void cSpeechDialog::accept()
{
    speech::storeVoice(voice());
    QDialog::accept();
}

void cSpeechDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void cSpeechDialog::tryVoice()
{
    // Off until tryFinished(), so a second click cannot start another trial meanwhile.
    ui->tryBtn->setEnabled(false);
    ui->problemLabel->hide();
    m_speaker->speak({ { ui->tryText->text(), m_tryFolder.filePath(QStringLiteral("try.wav")) } }, voice());
}

void cSpeechDialog::trySpoken(int, bool ok, const QString &error)
{
    if (ok) {
        m_player->play(m_tryFolder.filePath(QStringLiteral("try.wav")));
        return;
    }
    ui->problemLabel->setText(error);
    ui->problemLabel->show();
}

void cSpeechDialog::tryFinished(bool, const QString &reason)
{
    ui->tryBtn->setEnabled(true);
    // An empty reason leaves an error shown by trySpoken() in place.
    if (!reason.isEmpty()) {
        ui->problemLabel->setText(reason);
        ui->problemLabel->show();
    }
}
