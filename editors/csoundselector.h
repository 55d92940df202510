#pragma once

#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class cPlayer;

// The selector's buttons are types of their own so that the style sheet can
// give each its icon and margins.
class cPlayButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
};

class cSelectButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
};

class cDeleteButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
};

// The file's name, shortened with an ellipsis to the room there is; it asks
// for the room of the whole name but takes less.
class cFileNameLabel : public QLabel
{
public:
    using QLabel::QLabel;
    void setName(const QString &name);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showName();

    QString m_name;
};

// A one-line picker for one sound file: play, choose, clear, and the file's name.
class cSoundSelector : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file to open; returns an empty name when the user cancels.
    using FileDialog
        = std::function<QString(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)>;

    // The player is shared by the page's selectors and not owned.
    cSoundSelector(cPlayer *player, QWidget *parent = nullptr);

    // Neither of these emits edited(): they are how the pages show their data.
    void setSoundFile(const QString &path);
    void clearSoundFile();
    QString soundFile() const;
    // The selector's buttons in the order that Tab visits them.
    QList<QWidget *> tabOrder() const;

    // Replaces the platform's open-file dialog for every selector (tests need
    // no native dialog); an empty function brings the platform's back.
    static void setFileDialog(FileDialog dialog);

signals:
    void edited();

private slots:
    void chooseSoundFile();
    void deleteSoundFile();
    void playSoundFile();

private:
    void refresh();

    cPlayButton *m_playButton;
    cSelectButton *m_selectButton;
    cDeleteButton *m_deleteButton;
    cFileNameLabel *m_fileLabel;
    QString m_soundFile;
    cPlayer *m_player;
    QString m_lastDir;
};
