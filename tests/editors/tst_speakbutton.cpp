/*
 * Tests speaking stop names from the stop editor's page from end to end, down to the files
 * written, the sound played and the command line tool's matching output. init() sets up a project
 * with one route and a shown page; a test triggers the button or an action of its menu, waits for
 * stopChanged or stopsSpoken, and then checks the route and the "sounds" folder beside the project
 * file. Speaking finishes after the click returns, so spies and playback listeners must be in
 * place before it. Answers to modal dialogs have to be arranged beforehand too, because such a
 * dialog holds up the call that opens it.
 */
#include "cplayer.h"
#include "cprojectmanager.h"
#include "csoundselector.h"
#include "cspeakbutton.h"
#include "cspeechdialog.h"
#include "cstopeditor.h"
#include "soundtest.h"
#include "speech.h"
#include "testhelpers.h"
#include "tests.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Upper bound in milliseconds for one wait. The waits return as soon as their condition holds, so
// a generous value costs time only when a test fails.
const int kWait = 30000;

// Leaving the sound out makes a stop that counts as missing one.
cStop stopNamed(const QString &name, const QString &sound = QString())
{
    cStop s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.sound = sound;
    return s;
}

} // namespace

class tst_speakbutton : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, not for one test, which is why init() clears the sounds
    // folder itself.
    QTemporaryDir m_dir;
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cStopEditor> m_page;
    // Stands for a sound the user already has. Its content is a short marker text, not playable
    // audio, and serves to show that the file is never rewritten.
    QString m_recording;
    QString m_projectFile;

    // Refers to the sole route in the document. Stops added through it after init() reach the page
    // only when the route is selected again.
    cRoute &route() { return m_pm->document()->records().routes[0]; }
    // Without a name this is the folder, ".../city/sounds/"; with "Park.wav" it is the file in it.
    // Tests compare the result as a string with the stop's sound, so both must be absolute and
    // spelled alike.
    QString sounds(const QString &name = QString()) const
    {
        return QDir(QFileInfo(m_projectFile).absolutePath()).filePath(QStringLiteral("sounds/") + name);
    }
    cSpeakButton *button() const { return m_page->findChild<cSpeakButton *>(QStringLiteral("speakBtn")); }
    // Gives null for a name the menu lacks, and callers dereference the result directly.
    QAction *action(const char *name) const { return button()->menu()->findChild<QAction *>(QLatin1String(name)); }
    // Rows match the direct branch: 0 is the station, 1 the market with its recording, 2 the park.
    void selectStop(int row)
    {
        auto *list = m_page->findChild<QListView *>(QStringLiteral("stopList"));
        list->setCurrentIndex(list->model()->index(row, 0));
    }

    // Playbacks end on the player's thread; their end is noted on this one.
    std::unique_ptr<QObject> m_playbackReceiver;
    int m_playbacks = 0;
    // Must be called before the playback starts, or its end can be missed.
    void listenForPlayback(cPlayer *player)
    {
        m_playbacks = 0;
        // Replacing the receiver breaks the previous connection and discards its queued calls, so
        // a late end of an earlier playback cannot be counted here.
        m_playbackReceiver = std::make_unique<QObject>();
        // The queued connection runs the lambda in the receiver's thread, this one, so the plain
        // int needs no lock.
        connect(
            player, &cPlayer::playFinished, m_playbackReceiver.get(), [this]() { ++m_playbacks; },
            Qt::QueuedConnection);
    }
    // The playback ended and something was heard.
    bool playedOnce(cPlayer *)
    {
        // Waiting runs the event loop, which delivers the queued count. Exactly one end is
        // accepted, and the captured samples are read only after it, when the sound is complete.
        return QTest::qWaitFor([this]() { return m_playbacks == 1; }, kWait)
            && soundtest::audibleChannel(soundtest::capturedSamples(), 1, 0).size() > 1000;
    }

    // Speaks the route's missing sounds, or every stop, and waits until the
    // progress has gone.
    void speakRoute(const char *actionName)
    {
        // The spy exists before the action runs, so the signal cannot slip by. A failed check here
        // returns from this helper only; the calling test is marked as failed but carries on.
        QSignalSpy finished(button(), &cSpeakButton::stopsSpoken);
        action(actionName)->trigger();
        QVERIFY(finished.wait(kWait));
        QTRY_VERIFY(m_page->findChildren<QProgressDialog *>().isEmpty());
    }

private slots:
    void init()
    {
        // Settings outlive a test: the full name switch or a voice stored by one test would change
        // file names and speech in the next.
        QSettings().clear();
        QVERIFY(m_dir.isValid());
        m_projectFile = m_dir.filePath(QStringLiteral("city/lines.stcr"));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("city")));
        m_recording = m_dir.filePath(QStringLiteral("city/market.wav"));
        QVERIFY(testhelpers::writeFile(m_recording, "RIFF recorded"));
        // Files spoken by an earlier test would otherwise turn up in the folder listings.
        QDir(sounds()).removeRecursively();

        m_pm = std::make_unique<cProjectManager>();
        // Three stops lack a sound: station and park on the direct branch and the station again on
        // the reverse one. They carry two different names, so speaking them all yields three stops
        // served by two files.
        cRoute r;
        r.id = QUuid::createUuid();
        r.name = QStringLiteral("Route");
        cStop station = stopNamed(QStringLiteral("Вокзал"));
        station.full_name = QStringLiteral("Железнодорожный вокзал");
        r.direct.stops << station << stopNamed(QStringLiteral("Рынок"), m_recording)
                       << stopNamed(QStringLiteral("Парк"));
        r.reverse.stops << stopNamed(QStringLiteral("Вокзал"));
        m_pm->document()->records().routes << r;
        m_page = std::make_unique<cStopEditor>(m_pm.get());
        // No project file is written here; its path only says where the sounds folder belongs.
        m_page->setProjectFileName(m_projectFile);
        m_page->routeSelected(r.id);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanup()
    {
        // The page points to the manager and has to go first. A count other than zero in the last
        // line fails the test that has just run.
        m_page.reset();
        m_pm.reset();
        QCOMPARE(testhelpers::cancelModalWaits(), 0);
    }

    // The stop's name is spoken into a file for the device beside the
    // project, the stop gets it, the page shows it and it is heard.
    void speakButtonSpeaksTheStop()
    {
        selectStop(0);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        // Nothing in this test presses play: the page plays the new sound by itself, so the
        // listener has to be ready before the click.
        listenForPlayback(m_page->findChild<cPlayer *>());
        button()->click();
        QVERIFY(changed.wait(kWait));
        QCOMPARE(changed.first().first().toUuid(), route().direct.stops.at(0).id);
        QCOMPARE(route().direct.stops.at(0).sound, sounds(QStringLiteral("Vokzal.wav")));
        QVERIFY(speech::isSpokenDraft(sounds(QStringLiteral("Vokzal.wav"))));
        QCOMPARE(m_page->findChildren<cSoundSelector *>().first()->soundFile(), sounds(QStringLiteral("Vokzal.wav")));
        // The reverse branch's stop of the same name keeps its empty sound.
        QVERIFY(route().reverse.stops.at(0).sound.isEmpty());
        QVERIFY(playedOnce(m_page->findChild<cPlayer *>()));
    }

    void fullNameFromTheMenu()
    {
        // The choice is kept in the settings, not in the route, and applies to the click that
        // follows. The full name then also names the file, with the space turned into an
        // underscore.
        action("speakFullNameAction")->trigger();
        QVERIFY(QSettings().value(QStringLiteral("Speech/FullName")).toBool());
        selectStop(0);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        button()->click();
        QVERIFY(changed.wait(kWait));
        QCOMPARE(route().direct.stops.at(0).sound, sounds(QStringLiteral("Zheleznodorozhnyy_vokzal.wav")));
    }

    // Stops without a sound get one; the recording stays the market's, and
    // the station's name on both branches is one file.
    void speakMissingLeavesExistingSounds()
    {
        speakRoute("speakMissingAction");
        QCOMPARE(route().direct.stops.at(0).sound, sounds(QStringLiteral("Vokzal.wav")));
        QCOMPARE(route().direct.stops.at(1).sound, m_recording);
        QCOMPARE(route().direct.stops.at(2).sound, sounds(QStringLiteral("Park.wav")));
        QCOMPARE(route().reverse.stops.at(0).sound, sounds(QStringLiteral("Vokzal.wav")));
        QCOMPARE(
            testhelpers::filesIn(sounds()), (QStringList { QStringLiteral("Park.wav"), QStringLiteral("Vokzal.wav") }));
        QCOMPARE(testhelpers::readFile(m_recording), QByteArray("RIFF recorded"));

        // Nothing is missing any more.
        QString text;
        // The message box opens inside trigger(), so the answer is arranged first, and the text is
        // already filled when trigger() returns.
        testhelpers::answerNextMessageBox(QMessageBox::Ok, &text);
        action("speakMissingAction")->trigger();
        QCOMPARE(text, QStringLiteral("Every stop of the route has a sound already."));
    }

    // The run ends with a summary that leaves the window usable: the stops
    // spoken, and those skipped for want of a name.
    void speakMissingSaysWhatItDid_data()
    {
        QTest::addColumn<int>("unnamed");
        QTest::addColumn<int>("longNames");
        QTest::addColumn<bool>("allHaveSounds");
        QTest::addColumn<QString>("summary");
        // The base route accounts for 3 spoken stops. Two unnamed ones add a skipped line and
        // leave the 3 alone; two long names are spoken as well, giving 5, and are also counted as
        // cut.
        QTest::newRow("all spoken") << 0 << 0 << false << QStringLiteral("Stops given a spoken sound: 3");
        QTest::newRow("unnamed skipped") << 2 << 0 << false
                                         << QStringLiteral(
                                                "Stops given a spoken sound: 3\nSkipped, no name to speak: 2");
        QTest::newRow("nothing to speak")
            << 1 << 0 << true << QStringLiteral("Stops given a spoken sound: 0\nSkipped, no name to speak: 1");
        QTest::newRow("long names cut") << 0 << 2 << false
                                        << QStringLiteral("Stops given a spoken sound: 5\nNames longer than 500 "
                                                          "characters, only their beginning spoken: 2");
    }

    void speakMissingSaysWhatItDid()
    {
        QFETCH(int, unnamed);
        QFETCH(int, longNames);
        QFETCH(bool, allHaveSounds);
        QFETCH(QString, summary);
        // A single space rather than an empty name: a name that is blank after trimming must count
        // as no name too.
        for (int i = 0; i < unnamed; ++i)
            route().direct.stops << stopNamed(QStringLiteral(" "));
        // The names have 800 and 801 letters, so they differ as a whole while their first 500
        // characters are the same.
        for (int i = 0; i < longNames; ++i)
            route().direct.stops << stopNamed(QString(800 + i, QLatin1Char('a')));
        // Unnamed stops keep their empty sound even here, so the run has something to skip but
        // nothing to speak.
        for (QList<cStop> *stops : { &route().direct.stops, &route().reverse.stops }) {
            for (cStop &stop : *stops) {
                if (allHaveSounds && !stop.name.trimmed().isEmpty())
                    stop.sound = m_recording;
            }
        }
        // The page was filled in init(), before these stops were added.
        m_page->routeSelected(route().id);
        QSignalSpy finished(button(), &cSpeakButton::stopsSpoken);
        action("speakMissingAction")->trigger();
        // With nothing to speak, the test does not wait for the signal and goes straight to the
        // summary.
        if (!allHaveSounds)
            QVERIFY(finished.wait(kWait));
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = m_page->findChild<QMessageBox *>(QStringLiteral("speechSummary"))), kWait);
        QCOMPARE(box->text(), summary);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QCOMPARE(box->icon(), QMessageBox::Information);
    }

    void speakEveryStopAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << int(QMessageBox::Cancel);
        QTest::newRow("yes") << int(QMessageBox::Yes);
    }

    void speakEveryStopAsksFirst()
    {
        QFETCH(int, answer);
        QString question;
        testhelpers::answerNextMessageBox(QMessageBox::StandardButton(answer), &question);
        if (answer == QMessageBox::Yes) {
            speakRoute("speakEveryStopAction");
            // The stop is moved to a newly spoken file; the recording itself stays on disk
            // unchanged, as the last check confirms.
            QCOMPARE(route().direct.stops.at(1).sound, sounds(QStringLiteral("Rynok.wav")));
            QCOMPARE(testhelpers::filesIn(sounds()),
                (QStringList {
                    QStringLiteral("Park.wav"), QStringLiteral("Rynok.wav"), QStringLiteral("Vokzal.wav") }));
        } else {
            action("speakEveryStopAction")->trigger();
            QCOMPARE(route().direct.stops.at(1).sound, m_recording);
            QVERIFY(route().direct.stops.at(0).sound.isEmpty());
            // Declining must leave no trace, not even an empty folder.
            QVERIFY(!QFile::exists(sounds()));
        }
        QVERIFY(!question.isEmpty());
        QCOMPARE(testhelpers::readFile(m_recording), QByteArray("RIFF recorded"));
    }

    // Cancel stops the run; the stops spoken so far keep their sounds, and
    // every sound a stop got is a whole file.
    void cancelSpeakingMissing()
    {
        // Enough differently named stops to keep the run going while the test finds the dialog and
        // cancels it.
        for (int i = 0; i < 400; ++i)
            route().direct.stops << stopNamed(QStringLiteral("Остановка %1").arg(i));
        m_page->routeSelected(route().id);
        QSignalSpy finished(button(), &cSpeakButton::stopsSpoken);
        action("speakMissingAction")->trigger();
        QProgressDialog *progress = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((progress = m_page->window()->findChild<QProgressDialog *>()) != nullptr, kWait);
        // At least one stop must be done before cancelling, or the check for sounds that were kept
        // would have nothing to look at.
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, kWait);
        QVERIFY2(testhelpers::titleFits(progress), qPrintable(progress->windowTitle()));
        progress->findChild<QPushButton *>()->click();
        QVERIFY(finished.wait(kWait));
        int spoken = 0;
        for (const cStop &stop : route().direct.stops) {
            // The market's recording was there before the run and does not count as spoken.
            if (!stop.sound.isEmpty() && stop.sound != m_recording) {
                ++spoken;
                QVERIFY(speech::isSpokenDraft(stop.sound));
            }
        }
        QVERIFY(spoken > 0);
        QVERIFY2(spoken < 400, qPrintable(QString::number(spoken)));
        // The summary counts the stops that were and were not spoken.
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = m_page->findChild<QMessageBox *>(QStringLiteral("speechSummary"))), kWait);
        // Anchored at both ends, so an additional line in the summary, such as one about skipped
        // names, fails the match.
        const QRegularExpression counts(
            QStringLiteral("^Stops given a spoken sound: (\\d+)\nNot spoken, the run was cancelled: (\\d+)$"));
        const QRegularExpressionMatch match = counts.match(box->text());
        QVERIFY2(match.hasMatch(), qPrintable(box->text()));
        // The stops without a sound: the station on both branches, the park
        // and the 400 added.
        QCOMPARE(match.captured(1).toInt() + match.captured(2).toInt(), 403);
        // Not an equality: the loop above counts the direct branch only, while the summary also
        // covers the station on the reverse branch.
        QVERIFY(match.captured(1).toInt() >= spoken);
        QTRY_VERIFY(m_page->window()->findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(button()->isEnabled());
    }

    void withoutProjectFileAFolderIsChosen_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void withoutProjectFileAFolderIsChosen()
    {
        QFETCH(bool, choose);
        QTemporaryDir chosen;
        m_page->setProjectFileName(QString());
        selectStop(2);
        QSignalSpy changed(m_page.get(), &cStopEditor::stopChanged);
        // An empty path stands for a dialog that was cancelled.
        testhelpers::answerNextFileDialog(choose ? chosen.path() : QString());
        button()->click();
        if (choose) {
            QVERIFY(changed.wait(kWait));
            // A chosen folder is used as it is, without a "sounds" folder inside it.
            QCOMPARE(route().direct.stops.at(2).sound, QDir(chosen.path()).filePath(QStringLiteral("Park.wav")));
        } else {
            QVERIFY(route().direct.stops.at(2).sound.isEmpty());
            QVERIFY(changed.isEmpty());
        }
    }

    void folderThatCannotBeMade()
    {
        // A plain file sits where the project's folder would have to be, so no folder can be
        // created below it.
        QVERIFY(testhelpers::writeFile(m_dir.filePath(QStringLiteral("blocker")), "a file"));
        m_page->setProjectFileName(m_dir.filePath(QStringLiteral("blocker/lines.stcr")));
        selectStop(0);
        QString text;
        testhelpers::answerNextMessageBox(QMessageBox::Ok, &text);
        button()->click();
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY(text.startsWith(QStringLiteral("Failed to create the folder:")));
        QVERIFY(route().direct.stops.at(0).sound.isEmpty());
    }

    // The dialog shows the stored voice, speaks the line to try, and OK
    // stores what it shows; the menu opens it.
    void settingsDialog()
    {
        // Stored before the dialog is built, since the dialog is expected to show these values
        // right away. The player is declared before the dialog and therefore outlives it.
        speech::storeVoice({ QStringLiteral("en-us"), 200, 60 });
        cPlayer player(8000);
        cSpeechDialog dialog(&player);
        QCOMPARE(
            testhelpers::formPart<QComboBox>(&dialog, "voiceCombo")->currentData().toString(), QStringLiteral("en-us"));
        QCOMPARE(testhelpers::formPart<QSpinBox>(&dialog, "rateSpin")->value(), 200);
        QCOMPARE(testhelpers::formPart<QSpinBox>(&dialog, "pitchSpin")->value(), 60);
        // The dialog is not shown yet, so isVisible() would be false for any of its labels;
        // isHidden() tells whether this one was hidden explicitly.
        QVERIFY(testhelpers::formPart<QLabel>(&dialog, "problemLabel")->isHidden());
        dialog.show();
        listenForPlayback(&player);
        testhelpers::formPart<QPushButton>(&dialog, "tryBtn")->click();
        QVERIFY(playedOnce(&player));
        QTRY_VERIFY(testhelpers::formPart<QPushButton>(&dialog, "tryBtn")->isEnabled());

        testhelpers::formPart<QComboBox>(&dialog, "voiceCombo")
            ->setCurrentIndex(testhelpers::formPart<QComboBox>(&dialog, "voiceCombo")->findData(QStringLiteral("ru")));
        testhelpers::formPart<QSpinBox>(&dialog, "rateSpin")->setValue(120);
        testhelpers::formPart<QSpinBox>(&dialog, "pitchSpin")->setValue(30);
        testhelpers::formPart<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        const speech::cVoice stored = speech::storedVoice();
        QCOMPARE(stored.name, QStringLiteral("ru"));
        QCOMPARE(stored.rate, 120);
        QCOMPARE(stored.pitch, 30);

        bool opened = false;
        // Runs while trigger() is held up by the dialog, so capturing locals by reference works.
        // Another kind of modal widget is turned down with false.
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *settings = qobject_cast<cSpeechDialog *>(modal);
            if (!settings)
                return false;
            opened = true;
            // A changed rate followed by reject() shows that cancelling discards it: the stored
            // rate must still be 120, not 300.
            testhelpers::formPart<QSpinBox>(settings, "rateSpin")->setValue(300);
            settings->reject();
            return true;
        });
        action("speechSettingsAction")->trigger();
        QVERIFY(opened);
        QCOMPARE(speech::storedVoice().rate, 120);
    }

    // stopcaster-cli speak gives the same stops the same files. espeak-ng's
    // voice carries a little state from one utterance to the next, so the
    // samples of a process that spoke before differ slightly; the format and
    // the length do not.
    void commandLineWritesTheSameFiles()
    {
        const QString input = m_dir.filePath(QStringLiteral("input.stcr"));
        // Saved before the editor speaks, so that both sides start from the same stops without
        // sounds.
        QVERIFY(m_pm->saveProject(input));
        QTemporaryDir cliDir;
        QProcess cli;
        // The output goes to a directory of its own, which keeps the tool's sounds apart from the
        // editor's.
        cli.start(QStringLiteral(STCR_CLI),
            { QStringLiteral("speak"), input, QStringLiteral("--output"),
                cliDir.filePath(QStringLiteral("lines.stcr")) });
        QVERIFY(cli.waitForFinished(kWait));
        QCOMPARE(cli.exitCode(), 0);

        speakRoute("speakMissingAction");
        const QString cliSounds = cliDir.filePath(QStringLiteral("sounds"));
        QCOMPARE(testhelpers::filesIn(cliSounds), testhelpers::filesIn(sounds()));
        for (const QString &name : testhelpers::filesIn(sounds())) {
            const QByteArray fromCli = testhelpers::readFile(QDir(cliSounds).filePath(name));
            const QByteArray fromEditor = testhelpers::readFile(sounds(name));
            QVERIFY(speech::isSpokenDraft(QDir(cliSounds).filePath(name)));
            // Everything between the two sizes: format and mark.
            QCOMPARE(fromCli.mid(8, 70), fromEditor.mid(8, 70));
            // The lengths may differ by less than a tenth: for an editor file of 20000 bytes, by
            // less than 2000.
            QVERIFY2(qAbs(fromCli.size() - fromEditor.size()) < fromEditor.size() / 10,
                qPrintable(QStringLiteral("%1: %2 and %3 bytes").arg(name).arg(fromCli.size()).arg(fromEditor.size())));
        }
        cProjectManager spoken;
        QVERIFY(spoken.openProject(cliDir.filePath(QStringLiteral("lines.stcr"))));
        const cRoute &cliRoute = spoken.project().routes.at(0);
        // Only file names are compared, because the two projects keep their sounds in different
        // folders.
        for (int i = 0; i < route().direct.stops.size(); ++i) {
            QCOMPARE(QFileInfo(cliRoute.direct.stops.at(i).sound).fileName(),
                QFileInfo(route().direct.stops.at(i).sound).fileName());
        }
    }
};

// Gives main() the test as a plain QObject, since the class is known in this source file only; the
// caller owns it.
QObject *newSpeakButtonTest()
{
    return new tst_speakbutton;
}

#include "tst_speakbutton.moc"
