/*
 * Exercises a widget that shows one sound file beside buttons to play, choose and remove it. The
 * tests click the buttons and read the outcome from shown(), the edited signal, the settings or
 * the captured audio. One player serves the whole run, while the settings are cleared before each
 * test and the dialog replacement is withdrawn after it. answerDialog() installs that replacement
 * through a static function, so it applies to all selectors and must be in place before a select
 * button is clicked.
 */
#include "cplayer.h"
#include "csoundselector.h"
#include "soundtest.h"
#include "tests.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Snapshot of what the user sees of a selector, taken by shown() so that a test can compare
// several parts of one state.
struct Shown
{
    bool playEnabled;
    bool deleteEnabled;
    QString label;
    QString tip;
    QString outline;
};

Shown shown(cSoundSelector &selector)
{
    auto *play = selector.findChild<QToolButton *>(QStringLiteral("cPlayButton"));
    auto *del = selector.findChild<QToolButton *>(QStringLiteral("cDeleteButton"));
    auto *label = selector.findChild<QLabel *>();
    // A missing child, or a label and play button with different tooltips, gives the label
    // "broken", which fails a comparison with the expected name instead of crashing. It also lets
    // one tip stand for both widgets.
    if (!play || !del || !label || label->toolTip() != play->toolTip())
        return { false, false, QStringLiteral("broken"), QString(), QString() };
    return { play->isEnabled(), del->isEnabled(), label->text(), play->toolTip(), play->styleSheet() };
}

// Style sheet of the play button while the file is missing. A file that exists, or an empty path,
// leaves the style sheet empty.
const QString kRed = QStringLiteral("border: 1px solid red;");

} // namespace

class tst_soundselector : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<cPlayer> m_player;

    // Record of the dialog requests: the arguments of the latest one and the number of calls so
    // far.
    struct Dialog
    {
        int calls = 0;
        QWidget *parent = nullptr;
        QString caption, dir, filter;
    };

    // The selector's open-file dialog answers `answer` and records how it was asked.
    void answerDialog(const QString &answer, Dialog *dialog)
    {
        cSoundSelector::setFileDialog(
            [=](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
                *dialog = Dialog { dialog->calls + 1, parent, caption, dir, filter };
                return answer;
            });
    }

    // Writes a mono file of 0.1 s at 8000 samples per second, about 800 frames, and returns its
    // path, or an empty string if writing fails.
    QString existingFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        if (!soundtest::writeWav(path, 8000, 1, 0.1))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_player = std::make_unique<cPlayer>(8000);
    }

    // Without this, a folder stored under Sound/LastDir by one test would reach the next, and
    // chooseFile() expects its first dialog to get an empty folder.
    void init() { QSettings().clear(); }

    // Replaces the lambda, which points to a Dialog local to the test that has just ended.
    void cleanup() { cSoundSelector::setFileDialog({}); }

    void layoutAndNames()
    {
        cSoundSelector selector(m_player.get());
        const QStringList names { QStringLiteral("cPlayButton"), QStringLiteral("cSelectButton"),
            QStringLiteral("cDeleteButton") };
        const QStringList texts { QStringLiteral(">"), QStringLiteral("..."), QStringLiteral("X") };
        // Layout positions 0 to 2 are play, select and delete, and the label follows at 3. The
        // select button must be usable even with no file set, as checked at the end.
        for (int i = 0; i < names.size(); ++i) {
            auto *button = qobject_cast<QToolButton *>(selector.layout()->itemAt(i)->widget());
            QVERIFY(button);
            QCOMPARE(button->objectName(), names.at(i));
            QCOMPARE(button->text(), texts.at(i));
        }
        QVERIFY(qobject_cast<QLabel *>(selector.layout()->itemAt(3)->widget()));
        QCOMPARE(selector.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(selector.layout()->spacing(), 0);
        QCOMPARE(selector.layout()->contentsMargins(), QMargins());
        QVERIFY(selector.findChild<QToolButton *>(QStringLiteral("cSelectButton"))->isEnabled());
    }

    // A name longer than the room is shortened with an ellipsis; the whole
    // path is in the tooltip. The icon buttons say what they do.
    void longNameIsShortened()
    {
        QWidget window;
        auto *selector = new cSoundSelector(m_player.get(), &window);
        const QString path = m_dir.filePath(QStringLiteral("a rather long name of a stop announcement.wav"));
        selector->setSoundFile(path);
        auto *label = selector->findChild<QLabel *>();
        // The same selector goes from narrow to wide, so the full name has to come back after it
        // was shortened.
        for (const int width : { 160, 900 }) {
            // The window has no layout, so the selector does not follow its size and is given its
            // width directly.
            selector->setGeometry(0, 0, width, 30);
            window.resize(width, 40);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QString shown = label->text();
            if (width < 500) {
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                // Without its last character, the ellipsis, the shown text must be the beginning
                // of the file name.
                QVERIFY(QFileInfo(path).fileName().startsWith(shown.chopped(1)));
                QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
            } else {
                QCOMPARE(shown, QFileInfo(path).fileName());
            }
            QCOMPARE(label->toolTip(), QDir::toNativeSeparators(path));
        }
        // The label now shows the full name, yet the selector must accept less room than that, or
        // a long name would force its page wider.
        QVERIFY(selector->minimumSizeHint().width() < label->fontMetrics().horizontalAdvance(label->text()));
        for (const char *button : { "cPlayButton", "cSelectButton", "cDeleteButton" })
            QVERIFY(!selector->findChild<QToolButton *>(QLatin1String(button))->toolTip().isEmpty());
    }

    void display_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        // "create" tells whether the file is written to disk, and "set" whether the play and
        // delete buttons should be enabled. A missing file still enables both; only the outline
        // marks it.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("outline");
        QTest::newRow("empty path") << QString() << false << false << QString();
        QTest::newRow("existing file") << QStringLiteral("here.wav") << true << true << QString();
        QTest::newRow("missing file") << QStringLiteral("gone.wav") << false << true << kRed;
    }

    // The two display states, and the red outline while the file is missing.
    void display()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(bool, set);
        QFETCH(QString, outline);
        const QString path = name.isEmpty() ? QString() : create ? existingFile(name) : m_dir.filePath(name);
        QVERIFY(!create || !path.isEmpty());

        cSoundSelector selector(m_player.get());
        QSignalSpy edited(&selector, &cSoundSelector::edited);
        // Starts from a missing file, so the selector already has enabled buttons and a red
        // outline. The next call has to remove whatever does not fit the new path.
        selector.setSoundFile(m_dir.filePath(QStringLiteral("before.wav")));
        selector.setSoundFile(path);
        const Shown s = shown(selector);
        QCOMPARE(selector.soundFile(), path);
        QCOMPARE(s.playEnabled, set);
        QCOMPARE(s.deleteEnabled, set);
        QCOMPARE(s.label, name);
        QCOMPARE(s.tip, QDir::toNativeSeparators(path));
        QCOMPARE(s.outline, outline);

        selector.clearSoundFile();
        const Shown cleared = shown(selector);
        QVERIFY(selector.soundFile().isEmpty());
        QVERIFY(!cleared.playEnabled && !cleared.deleteEnabled);
        QVERIFY(cleared.label.isEmpty() && cleared.tip.isEmpty() && cleared.outline.isEmpty());
        // Setting and clearing by code stay silent; the signal is kept for the user's own actions,
        // as deleteButton() and chooseFile() show.
        QCOMPARE(edited.count(), 0);
    }

    // A choice shows the file, remembers its folder for the next dialog and
    // announces the edit.
    void chooseFile()
    {
        const QString first = existingFile(QStringLiteral("first.wav"));
        QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
        const QString second = existingFile(QStringLiteral("sub/second.wav"));
        cSoundSelector selector(m_player.get());
        QSignalSpy edited(&selector, &cSoundSelector::edited);
        Dialog dialog;

        answerDialog(first, &dialog);
        selector.findChild<QToolButton *>(QStringLiteral("cSelectButton"))->click();
        QCOMPARE(dialog.calls, 1);
        QCOMPARE(dialog.parent, &selector);
        QCOMPARE(dialog.caption, QStringLiteral("Open sound file"));
        QCOMPARE(dialog.filter, QStringLiteral("Sound files (*.wav);;All files (*.*)"));
        // init() cleared the settings, so there is no last folder to offer yet.
        QVERIFY(dialog.dir.isEmpty());
        QCOMPARE(selector.soundFile(), first);
        QCOMPARE(shown(selector).label, QStringLiteral("first.wav"));
        QCOMPARE(edited.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("Sound/LastDir")).toString(), m_dir.path());

        // Another selector of the same run starts in the folder just used.
        cSoundSelector other(m_player.get());
        // The same record is reused, so dialog.dir below comes from the second selector's request.
        answerDialog(second, &dialog);
        other.findChild<QToolButton *>(QStringLiteral("cSelectButton"))->click();
        QCOMPARE(dialog.dir, m_dir.path());
        QCOMPARE(QSettings().value(QStringLiteral("Sound/LastDir")).toString(), m_dir.filePath(QStringLiteral("sub")));
    }

    // Cancelling must leave the file, the stored folder and the signal count as they were. The
    // folder is set by hand first, which also shows that the dialog starts from the stored value.
    void chooseCancelled()
    {
        const QString file = existingFile(QStringLiteral("kept.wav"));
        QSettings().setValue(QStringLiteral("Sound/LastDir"), QStringLiteral("/somewhere"));
        cSoundSelector selector(m_player.get());
        selector.setSoundFile(file);
        QSignalSpy edited(&selector, &cSoundSelector::edited);
        Dialog dialog;
        answerDialog(QString(), &dialog);
        selector.findChild<QToolButton *>(QStringLiteral("cSelectButton"))->click();
        QCOMPARE(dialog.calls, 1);
        QCOMPARE(dialog.dir, QStringLiteral("/somewhere"));
        QCOMPARE(selector.soundFile(), file);
        QCOMPARE(shown(selector).label, QStringLiteral("kept.wav"));
        QCOMPARE(edited.count(), 0);
        QCOMPARE(QSettings().value(QStringLiteral("Sound/LastDir")).toString(), QStringLiteral("/somewhere"));
    }

    // The file does not exist, but a path alone is enough to enable the button. Unlike
    // clearSoundFile(), the click announces an edit.
    void deleteButton()
    {
        cSoundSelector selector(m_player.get());
        selector.setSoundFile(m_dir.filePath(QStringLiteral("any.wav")));
        QSignalSpy edited(&selector, &cSoundSelector::edited);
        selector.findChild<QToolButton *>(QStringLiteral("cDeleteButton"))->click();
        QVERIFY(selector.soundFile().isEmpty());
        QVERIFY(!shown(selector).deleteEnabled);
        QCOMPARE(edited.count(), 1);
    }

    void playButtonPlaysThroughPlayer()
    {
        const QString file = existingFile(QStringLiteral("played.wav"));
        cSoundSelector selector(m_player.get());
        selector.setSoundFile(file);
        // The spy is set up before the click so that a quick end of playback is not missed. The
        // captured samples are read only after the player's thread has finished.
        QSignalSpy ended(m_player.get(), &QThread::finished);
        selector.findChild<QToolButton *>(QStringLiteral("cPlayButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        const int frames = soundtest::audibleChannel(soundtest::capturedSamples(), 1, 0).size();
        // 0.1 s at 8000 samples per second makes 800 frames; 721 to 879 pass, which leaves room
        // for inexact edges of the audible part.
        QVERIFY2(qAbs(frames - 800) < 80, qPrintable(QString::number(frames)));
    }
};

// Gives other code access to the test class, which is local to this source file. The caller has to
// delete the object, as it has no parent.
QObject *newSoundSelectorTest()
{
    return new tst_soundselector;
}

#include "tst_soundselector.moc"
