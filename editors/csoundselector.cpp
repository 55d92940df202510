/*
 * A row of three buttons and a label edits one sound file's path. A path given from outside passes
 * through refresh(), which derives the buttons' state, the tooltips and the shown name from it.
 * Choosing or removing a file by hand takes the same way and then emits edited(), so a listener
 * that asks for soundFile() at that moment gets the new path. The open-file dialog and the last
 * folder used are common to the selectors, while the path belongs to each.
 */
#include "csoundselector.h"

#include "cplayer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("Sound");
const QString kLastDir = QStringLiteral("LastDir");

// Returned by reference, so setFileDialog() assigns to the very object that chooseSoundFile()
// calls.
cSoundSelector::FileDialog &fileDialog()
{
    static cSoundSelector::FileDialog dialog;
    return dialog;
}

} // namespace

void cFileNameLabel::setName(const QString &name)
{
    m_name = name;
    // The size hint is measured from the whole name, so the layout has to ask for it again.
    updateGeometry();
    showName();
}

// Measures the whole name, not the shown text: a label once shortened would otherwise ask only for
// its short width and not grow back.
QSize cFileNameLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(
        fontMetrics().horizontalAdvance(m_name) + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height());
}

// QLabel would insist on the width of the shown text; zero lets the layout squeeze the label.
QSize cFileNameLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void cFileNameLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showName();
}

void cFileNameLabel::showName()
{
    // Shortens m_name and not the current text, so widening brings letters back. With a contents
    // rectangle 100 pixels wide and a margin of 2, the name gets 96.
    setText(fontMetrics().elidedText(m_name, Qt::ElideRight, contentsRect().width() - 2 * margin()));
}

cSoundSelector::cSoundSelector(cPlayer *player, QWidget *parent)
    : QWidget(parent)
    , m_playButton(new cPlayButton(this))
    , m_selectButton(new cSelectButton(this))
    , m_deleteButton(new cDeleteButton(this))
    , m_fileLabel(new cFileNameLabel(this))
    , m_player(player)
{
    m_playButton->setText(QStringLiteral(">"));
    m_playButton->setObjectName(QStringLiteral("cPlayButton"));
    m_selectButton->setText(QStringLiteral("..."));
    m_selectButton->setObjectName(QStringLiteral("cSelectButton"));
    m_deleteButton->setText(QStringLiteral("X"));
    m_deleteButton->setObjectName(QStringLiteral("cDeleteButton"));
    m_selectButton->setToolTip(tr("Choose a sound file"));
    m_deleteButton->setToolTip(tr("Remove the sound file"));
    m_fileLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_playButton);
    layout->addWidget(m_selectButton);
    layout->addWidget(m_deleteButton);
    layout->addWidget(m_fileLabel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_playButton, &QToolButton::clicked, this, &cSoundSelector::playSoundFile);
    connect(m_selectButton, &QToolButton::clicked, this, &cSoundSelector::chooseSoundFile);
    connect(m_deleteButton, &QToolButton::clicked, this, &cSoundSelector::deleteSoundFile);
    clearSoundFile();
}

void cSoundSelector::setSoundFile(const QString &path)
{
    m_soundFile = path;
    refresh();
}

QString cSoundSelector::soundFile() const
{
    return m_soundFile;
}

QList<QWidget *> cSoundSelector::tabOrder() const
{
    return { m_playButton, m_selectButton, m_deleteButton };
}

void cSoundSelector::clearSoundFile()
{
    // Must not call refresh(), which itself comes here for an empty path.
    m_soundFile.clear();
    m_deleteButton->setEnabled(false);
    m_playButton->setToolTip(QString());
    m_playButton->setEnabled(false);
    m_playButton->setStyleSheet(QString());
    m_fileLabel->setName(QString());
    m_fileLabel->setToolTip(QString());
}

void cSoundSelector::setFileDialog(FileDialog dialog)
{
    fileDialog() = std::move(dialog);
}

// Whether the file exists is looked at only here, so the outline shows the
// state of the moment the page was filled.
void cSoundSelector::refresh()
{
    if (m_soundFile.isEmpty()) {
        clearSoundFile();
        return;
    }
    const QString native = QDir::toNativeSeparators(m_soundFile);
    m_deleteButton->setEnabled(true);
    m_playButton->setToolTip(native);
    m_playButton->setEnabled(true);
    // A missing file only gets the red outline; the button stays enabled.
    m_playButton->setStyleSheet(QFileInfo::exists(m_soundFile) ? QString() : QStringLiteral("border: 1px solid red;"));
    m_fileLabel->setName(QFileInfo(m_soundFile).fileName());
    m_fileLabel->setToolTip(native);
}

void cSoundSelector::chooseSoundFile()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    // Read anew each time, because another selector may have stored a different folder since.
    m_lastDir = settings.value(kLastDir, QString()).toString();

    const QString caption = tr("Open sound file");
    const QString filter = tr("Sound files (*.wav);;All files (*.*)");
    const QString fileName = fileDialog() ? fileDialog()(this, caption, m_lastDir, filter)
                                          : QFileDialog::getOpenFileName(this, caption, m_lastDir, filter);
    // Cancelling keeps the path and the stored folder, and edited() is not emitted.
    if (fileName.isEmpty())
        return;

    m_lastDir = QFileInfo(fileName).absolutePath();
    settings.setValue(kLastDir, m_lastDir);
    settings.sync();

    setSoundFile(fileName);
    emit edited();
}

void cSoundSelector::deleteSoundFile()
{
    // Only the reference goes; the file stays on disk.
    clearSoundFile();
    emit edited();
}

void cSoundSelector::playSoundFile()
{
    if (!m_soundFile.isEmpty() && m_player)
        m_player->play(m_soundFile);
}
