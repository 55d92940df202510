#pragma once

#include "speech.h"

#include <QDialog>
#include <QTemporaryDir>
#include <memory>

class cPlayer;
class cSpeaker;

namespace Ui {
class cSpeechDialog;
}

// The voice, rate and pitch of spoken stop names, with a line to try them
// on. OK stores them in the settings; Cancel leaves the settings alone.
class cSpeechDialog : public QDialog
{
    Q_OBJECT

public:
    // The player is the page's and not owned.
    cSpeechDialog(cPlayer *player, QWidget *parent = nullptr);
    ~cSpeechDialog() override;

    speech::cVoice voice() const;

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void tryVoice();
    void trySpoken(int index, bool ok, const QString &error);
    void tryFinished(bool ok, const QString &reason);

private:
    cPlayer *m_player;
    cSpeaker *m_speaker;
    QTemporaryDir m_tryFolder;
    std::unique_ptr<Ui::cSpeechDialog> ui;
};
