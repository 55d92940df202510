/*
 * Exports routes through the main window's save button and checks the dialogs, files and messages
 * that follow. A click blocks while modal dialogs are open, so a test first arms an answer for
 * each dialog it expects (findings, save dialog, message box, error report) and only then clicks.
 * Conversion of sounds goes on after the click returns, so tests that convert wait for the window
 * to be enabled again, for a report or for the final message. Source sounds are made once and
 * shared, while each export writes into a temporary folder of its own test. Settings are cleared
 * before each test, and an armed answer that was never used fails the test in cleanup().
 */
#include "cerrordialog.h"
#include "cfindingsdialog.h"
#include "csavedialog.h"
#include "cscriptpage.h"
#include "exportplan.h"
#include "routestesting.h"
#include "startup.h"
#include "testhelpers.h"
#include "windowtitle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>

using namespace routestesting;
using testhelpers::answerNextMessageBox;

namespace {

// Each call draws a new id, so two stops never clash by id. An empty `sound` makes a stop without
// a sound file.
cStop stopWith(const QString &name, const QString &sound)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.sound = sound;
    return stop;
}

// Answers the export dialog: `fill` sees it, then it is accepted (or rejected
// when `accept` is false).
QTimer *answerSaveDialog(std::function<void(cSaveDialog *)> fill, bool accept = true)
{
    // The lambda copies its captures because it runs after this function has returned. Returning
    // false leaves the wait armed for a later dialog: the findings may open first and must not use
    // up this answer.
    return testhelpers::onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<cSaveDialog *>(modal);
        if (!dialog)
            return false;
        // `fill` runs while the dialog is still open, so it can read pages, type into fields or
        // even press the dialog's own buttons before the accept or reject below.
        fill(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return true;
    });
}

// Answers the list of findings shown before an export with the button of
// `role` (accept: export all the same; reject: cancel). What the list showed
// goes to `*codes`, and the accepting button's text to `*acceptText`.
QTimer *answerFindings(QDialogButtonBox::ButtonRole role, QStringList *codes = nullptr, QString *acceptText = nullptr,
    bool *acceptIsDefault = nullptr)
{
    // The pointers are copied, not what they point to, so the caller's variables must live until
    // the dialog is answered. Null pointers mean the caller does not want that value.
    return testhelpers::onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<cFindingsDialog *>(modal);
        if (!dialog)
            return false;
        if (codes) {
            for (const cFinding &finding : dialog->findings())
                *codes << finding.code;
        }
        // The button is only remembered here and clicked after the loop, so the accepting button's
        // text and default state are read even when the test cancels.
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->buttons()) {
            const auto buttonRole = testhelpers::formPart<QDialogButtonBox>(dialog, "buttonBox")->buttonRole(button);
            if (buttonRole == QDialogButtonBox::AcceptRole) {
                if (acceptText)
                    *acceptText = button->text();
                if (acceptIsDefault)
                    *acceptIsDefault = qobject_cast<QPushButton *>(button)->isDefault();
            }
            if (buttonRole == role)
                chosen = button;
        }
        // With no button of the wanted role the dialog is still closed, or the click that opened
        // it would never return. The code -1 is neither Accepted (1) nor Rejected (0).
        if (chosen)
            chosen->click();
        else
            dialog->done(-1);
        return true;
    });
}

// The role is the same whether the list holds errors or only warnings; just the button's text and
// default state differ, so this one constant serves both cases.
const QDialogButtonBox::ButtonRole kExportAnyway = QDialogButtonBox::AcceptRole;

// What the report of sounds that were not converted showed.
struct cErrorReport
{
    // One callback fills all the fields, so a test can wait until `listed` has the expected text
    // and then read the others without waiting.
    QString listed, title, label, note;
    // This flag and the next start at the values that fail the tests' checks, so a report that
    // never came cannot pass for a good one.
    bool noteShown = false;
    // Whether a progress dialog of `window` still showed under it.
    bool progressShown = true;
};

// Reads the next report of sounds that were not converted into `*report`,
// then closes it.
QTimer *answerErrorReport(cErrorReport *report, const QWidget *window)
{
    // Both `report` and `window` are kept as plain pointers and used when the report opens,
    // perhaps long after the click, so they must outlive the wait.
    return testhelpers::onNextModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<cErrorDialog *>(modal);
        if (!dialog)
            return false;
        report->listed = testhelpers::formPart<QPlainTextEdit>(dialog, "fileList")->toPlainText();
        report->title = dialog->windowTitle();
        report->label = testhelpers::formPart<QLabel>(dialog, "label")->text();
        report->note = testhelpers::formPart<QLabel>(dialog, "noteLabel")->text();
        // Visibility has to be read before accept(): once the dialog is hidden, its labels count
        // as not visible too.
        report->noteShown = testhelpers::formPart<QLabel>(dialog, "noteLabel")->isVisible();
        // Reset from its failing start value, then set again if at least one progress dialog is
        // visible. A dialog that exists but is hidden does not count.
        report->progressShown = false;
        for (QProgressDialog *progress : window->findChildren<QProgressDialog *>())
            report->progressShown = report->progressShown || progress->isVisible();
        dialog->accept();
        return true;
    });
}

// Expected wherever an export that was not forced over errors loses a sound: after a cancel, after
// a failed conversion, and at the end of the message that ffmpeg was not found.
const QString kScriptsNotWritten = QStringLiteral(
    "Сценарии маршрутов не записаны: экспорт записывает их, только когда все их звуковые файлы сконвертированы.");

// Fails the test for any dialog that opens while it lives.
class cNoDialog
{
public:
    cNoDialog()
    {
        // The callback takes a modal of whatever class, notes the class name for the failure text
        // and closes it, so an unexpected dialog fails the test instead of blocking it. It writes
        // to this object, so the wait must not outlive it.
        m_timer = testhelpers::onNextModal([this](QWidget *modal) {
            m_seen = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return true;
        });
    }
    // Removing the wait here also keeps it out of the count that cleanup() checks.
    ~cNoDialog() { delete m_timer.data(); }
    QString seen() const { return m_seen; }

private:
    // Becomes null if the timer is deleted elsewhere, for example in cleanup(); the destructor
    // then deletes a null pointer, which does nothing.
    QPointer<QTimer> m_timer;
    QString m_seen;
};

} // namespace

// QTest runs each private slot as a test, except initTestCase(), init() and cleanup(), which it
// calls around them, and the slots ending in _data, which supply the rows for the test of the same
// name.
class tst_export : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase() and only read afterwards. A test that changed a file here would
    // affect those that run after it.
    QTemporaryDir m_sounds;
    // Only builds the path; whether such a file exists is not checked.
    QString sound(const QString &name) const { return m_sounds.filePath(name); }

    // A window whose project holds `routes`, all of them selected in the list.
    std::unique_ptr<cMainWindow> windowWith(const QList<cRoute> &routes)
    {
        auto w = newWindow();
        // The routes are put straight into the document's records, so the signal is emitted by
        // hand to make the window take them up as it does an opened project. Selecting comes last,
        // since the list has no rows for them before that.
        w->projectManager()->document()->records().routes = routes;
        emit w->projectManager()->projectOpened();
        routeList(w.get())->selectAll();
        return w;
    }

    // click() runs the export's handler directly and returns once its modal dialogs are answered.
    // Arm the answers before calling this; a dialog without one would block the test.
    void exportVia(cMainWindow *w) { button(w, "saveRouteBtn")->click(); }

    // The text of the message that says what an export wrote, once it shows.
    static QString doneMessage(cMainWindow *w)
    {
        QMessageBox *box = nullptr;
        // The box is looked up anew at each poll, because it does not exist until the export has
        // finished.
        const auto shown = [&]() {
            box = w->routeSelector()->findChild<QMessageBox *>(QStringLiteral("exportDoneMessage"));
            return box && box->isVisible();
        };
        // After 60 seconds without a message the result is an empty string, so the caller's
        // comparison fails rather than hangs. A modal box gives a marker text that matches no
        // expected message.
        if (!QTest::qWaitFor(shown, 60000))
            return QString();
        // The window stays usable while the message shows.
        return box->isModal() ? QStringLiteral("(modal)") : box->text();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testhelpers::makeTone(sound(QStringLiteral("tone.mp3")), 0.2));
        QVERIFY(testhelpers::makeTone(sound(QStringLiteral("second.flac")), 0.2));
        // The subfolder allows a second file with the base name "tone". Both tone.mp3 and
        // other/tone.ogg would become tone.wav on export, which is the clash
        // findingsAskBeforeTheExport() needs.
        QVERIFY(QDir(m_sounds.path()).mkdir(QStringLiteral("other")));
        QVERIFY(testhelpers::makeTone(sound(QStringLiteral("other/tone.ogg")), 0.2));
    }

    // Closing a window stores the output folder, and one test sets the device encoding; without
    // this, either would carry over into the next test.
    void init() { QSettings().clear(); }

    // A wait still pending here means that an expected dialog never opened. A test in which a
    // dialog rightly stays away must therefore delete its wait itself.
    void cleanup() { QCOMPARE(testhelpers::cancelModalWaits(), 0); }

    void nothingSelectedShowsNothing()
    {
        auto w = windowWith({ makeRoute(QStringLiteral("A")) });
        // windowWith() selects every route, so the selection has to be undone to reach this case.
        routeList(w.get())->clearSelection();
        cNoDialog guard;
        exportVia(w.get());
        QCOMPARE(guard.seen(), QString());
    }

    void cancelWritesNothingAndKeepsFolder()
    {
        QTemporaryDir out;
        auto w = windowWith({ makeRoute(QStringLiteral("A")) });
        // A route with only a name and an id gives the checks something to report, so the list of
        // findings comes before the save dialog here and in the tests like it.
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); }, false);
        exportVia(w.get());
        QVERIFY(QDir(out.path()).isEmpty());
        // The folder typed stays for the next export and is stored when the dock goes.
        QCOMPARE(w->routeSelector()->findChild<cSaveDialog *>()->outputDirectory(), out.path());
        w.reset();
        QCOMPARE(QSettings().value(QStringLiteral("SaveDialog/Output")).toString(), out.path());
    }

    void writesScriptsAndConvertsSoundsOnce()
    {
        QTemporaryDir out;
        // Routes with nothing for the checks to report: the export goes
        // straight to its dialog.
        cRoute first = makeRoute(QStringLiteral("A/B: C?"));
        first.base_text = { QStringLiteral("Stop: "), QString(), QString() };
        // The stop "One" uses this same file. With second.flac that makes three uses of two files,
        // so two WAV files and a count of 2 are expected below.
        first.base_sound.current = sound(QStringLiteral("tone.mp3"));
        first.direct.stops << stopWith(QStringLiteral("One"), sound(QStringLiteral("tone.mp3")));
        first.reverse.stops << stopWith(QStringLiteral("One back"), QString());
        cRoute second = makeRoute(QStringLiteral("Second route"));
        second.short_name = QStringLiteral("R2");
        second.base_text = first.base_text;
        second.direct.stops << stopWith(QStringLiteral("Two there"), QString());
        second.reverse.stops << stopWith(QStringLiteral("Two"), sound(QStringLiteral("second.flac")));
        auto w = windowWith({ first, second });

        QStringList titles, names, texts;
        // What the pages show is copied out while the dialog is open and compared after the click,
        // as a failed check inside the callback would leave only the callback.
        answerSaveDialog([&](cSaveDialog *d) {
            for (int i = 0; i < testhelpers::formPart<QTabWidget>(d, "tabWidget")->count(); ++i) {
                titles << testhelpers::formPart<QTabWidget>(d, "tabWidget")->tabText(i);
                names << testhelpers::formPart<QLineEdit>(d->page(i), "fileNameEdit")->text();
                texts << testhelpers::formPart<QPlainTextEdit>(d->page(i), "routeText")->toPlainText();
            }
            testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path());
        });
        QSignalSpy selected(w->routeSelector(), &cRouteSelector::routeSelected);
        cNoDialog guard;
        exportVia(w.get());
        QCOMPARE(titles, (QStringList { QStringLiteral("A/B: C?"), QStringLiteral("Second route") }));
        // The first route has no short name, so its file is named after the route, with "/", ":"
        // and "?" each turned into "_": "A/B: C?" gives "A_B_ C_". The second route has a short
        // name, which is used instead of its name.
        QCOMPARE(names, (QStringList { QStringLiteral("A_B_ C_"), QStringLiteral("R2") }));
        QCOMPARE(texts, (QStringList { exportplan::scriptText(first), exportplan::scriptText(second) }));

        // The window is disabled as soon as the click returns and stays so during the conversion;
        // being enabled again is the sign that the export has ended.
        QVERIFY(!w->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), 60000);
        QCOMPARE(guard.seen(), QString());
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))),
            (QStringList { QStringLiteral("A_B_ C_.lua"), QStringLiteral("R2.lua") }));
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("route/A_B_ C_.lua"))),
            exportplan::scriptText(first).toLocal8Bit());
        QCOMPARE(testhelpers::readFile(out.filePath(QStringLiteral("route/R2.lua"))),
            exportplan::scriptText(second).toLocal8Bit());
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))),
            (QStringList { QStringLiteral("second.wav"), QStringLiteral("tone.wav") }));
        // A WAV file begins with "RIFF". The source is an MP3, so this shows it was converted and
        // not merely copied under a new name.
        QVERIFY(testhelpers::readFile(out.filePath(QStringLiteral("stopcast/tone.wav"))).startsWith("RIFF"));
        // findChildren() also finds hidden dialogs, so an empty result means the progress dialog
        // is deleted and not just hidden.
        QVERIFY(w->findChildren<QProgressDialog *>().isEmpty());
        QCOMPARE(doneMessage(w.get()),
            QStringLiteral("Маршруты сохранены в %1.\nСценарии маршрутов: 2\nЗвуковые файлы: 2")
                .arg(QDir::toNativeSeparators(out.path())));
    }

    void routeWithoutSoundsStartsNoConversion()
    {
        QTemporaryDir out;
        auto w = windowWith({ makeRoute(QStringLiteral("Silent")) });
        // The conversion thread exists before an export starts, so the test can hold on to it and
        // see afterwards that it was not started.
        auto *converter = w->routeSelector()->findChild<QThread *>();
        QVERIFY(converter);
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        exportVia(w.get());
        // There is no wait here: with no sounds to convert, the scripts are already written and
        // the window is usable when the click returns.
        QVERIFY(w->isEnabled());
        QVERIFY(!converter->isRunning());
        QCOMPARE(
            testhelpers::filesIn(out.filePath(QStringLiteral("route"))), QStringList { QStringLiteral("Silent.lua") });
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
        QCOMPARE(doneMessage(w.get()),
            QStringLiteral("Маршруты сохранены в %1.\nСценарии маршрутов: 1\nЗвуковые файлы: 0")
                .arg(QDir::toNativeSeparators(out.path())));
    }

    // The scripts are in the device's encoding: Windows-1251 unless the
    // setting says UTF-8. A text that Windows-1251 lacks stops the export
    // before anything is written.
    void scriptsInTheDeviceEncoding_data()
    {
        QTest::addColumn<QString>("setting"); // empty: not set
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("encoding"); // empty: refused
        // Windows-1251 has the Cyrillic letters and the angle quotes of this name, but not the
        // check mark of the next one. Only the combination of that mark with the default encoding
        // is refused.
        const QString cyrillic = QString::fromUtf8("Кольцо «Центр»");
        const QString lacking = QString::fromUtf8("Кольцо ✓");
        QTest::newRow("Windows-1251 by default") << QString() << cyrillic << QByteArray("Windows-1251");
        QTest::newRow("UTF-8 by the setting") << QStringLiteral("UTF-8") << cyrillic << QByteArray("UTF-8");
        QTest::newRow("Windows-1251 lacks a character") << QString() << lacking << QByteArray();
        QTest::newRow("UTF-8 holds it") << QStringLiteral("UTF-8") << lacking << QByteArray("UTF-8");
    }

    void scriptsInTheDeviceEncoding()
    {
        QFETCH(QString, setting);
        QFETCH(QString, name);
        QFETCH(QByteArray, encoding);
        // Left unset for an empty value, so that those rows test the default itself and not a
        // stored "Windows-1251".
        if (!setting.isEmpty())
            QSettings().setValue(QStringLiteral("Export/DeviceEncoding"), setting);
        QTemporaryDir out;
        cRoute route = makeRoute(name);
        // A plain ASCII short name keeps the script's file name at ring.lua in every row, whatever
        // the route's name holds.
        route.short_name = QStringLiteral("ring");
        route.direct.stops << stopWith(QString::fromUtf8("Вокзал"), QString());
        auto w = windowWith({ route });
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        QString text;
        // Armed only for the refused row. In the other rows no message box opens, and the unused
        // wait would fail cleanup().
        if (encoding.isEmpty())
            answerNextMessageBox(QMessageBox::Ok, &text);
        exportVia(w.get());

        const QString script = out.filePath(QStringLiteral("route/ring.lua"));
        if (encoding.isEmpty()) {
            QCOMPARE(text,
                QString::fromUtf8("Ничего не сохранено: устройство показало бы эти тексты не так, как они написаны.\n"
                                  "Маршрут «Кольцо ✓»: в поле «Имя» есть символ «✓», которого нет в кодировке "
                                  "Windows-1251."));
            QVERIFY(!QFile::exists(out.filePath(QStringLiteral("route"))));
            return;
        }
        // Waiting for the final message makes sure the export has ended before the script is read.
        QCOMPARE(doneMessage(w.get()).isEmpty(), false);
        const QByteArray bytes = testhelpers::readFile(script);
        QCOMPARE(bytes, QTextCodec::codecForName(encoding)->fromUnicode(exportplan::scriptText(route)));
        // The comparison above takes its expected text from scriptText() itself; this one looks
        // for a literal known to the test, so a script without the stop's name cannot pass.
        QVERIFY(bytes.contains(QTextCodec::codecForName(encoding)->fromUnicode(QString::fromUtf8("'Вокзал'"))));
    }

    void progressAndCancelOfHungConversion()
    {
        // Stands for a conversion that does not end within the test. With exec, sleep replaces the
        // shell, so stopping the process stops the sleep itself and leaves no child behind. It is
        // declared before the window and so destroyed after it.
        testhelpers::FakeFfmpeg fake(QStringLiteral("exec sleep 600"));
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("Hung"));
        route.direct.stops << stopWith(QStringLiteral("1"), sound(QStringLiteral("tone.mp3")))
                           << stopWith(QStringLiteral("2"), sound(QStringLiteral("second.flac")));
        auto w = windowWith({ route });
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        exportVia(w.get());

        QProgressDialog *progress = nullptr;
        QTRY_VERIFY((progress = w->findChild<QProgressDialog *>()) != nullptr);
        // The count stays at 1 of 2 because the first conversion hangs, so this text is stable
        // once reached.
        QTRY_COMPARE_WITH_TIMEOUT(progress->labelText(),
            QStringLiteral("Конвертация звукового файла 1 из 2:\n")
                + QDir::toNativeSeparators(sound(QStringLiteral("tone.mp3"))),
            30000);
        QVERIFY(!w->isEnabled());
        // The progress dialog belongs to the disabled window but must stay enabled itself, or its
        // Cancel button could not be pressed.
        QVERIFY(progress->isEnabled());
        QVERIFY(progress->isVisible());
        QVERIFY2(testhelpers::titleFits(progress), qPrintable(progress->windowTitle()));

        cErrorReport report;
        answerErrorReport(&report, w.get());
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отменить"));
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), 30000);
        // The report lists both the sound whose conversion was stopped and the one that never
        // began, in the order of the stops.
        QTRY_COMPARE(report.listed,
            sound(QStringLiteral("tone.mp3")) + QStringLiteral(",\n") + sound(QStringLiteral("second.flac")));
        // A cancel is no failure.
        QCOMPARE(report.title, QStringLiteral("Конвертация отменена"));
        QCOMPARE(report.label, QStringLiteral("Конвертация отменена. Эти звуковые файлы не были сконвертированы:"));
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
        // Not forced over errors, the export writes no script naming sounds
        // that are not there.
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("route"))).isEmpty());
        QCOMPARE(report.note, kScriptsNotWritten);
        QTRY_VERIFY(w->findChildren<QProgressDialog *>().isEmpty());
    }

    // A progress dialog with a short text is still wide enough for its title.
    void progressTitleShownWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("export") << QStringLiteral("Сохранить выбранные маршруты");
        QTest::newRow("speech") << QStringLiteral("Озвучить остановки без звука");
        QTest::newRow("reading") << QStringLiteral("Чтение файла");
    }

    void progressTitleShownWhole()
    {
        QFETCH(QString, title);
        // The label is kept short on purpose: a long one would widen the dialog by itself, and the
        // title would fit without keepWhole().
        QProgressDialog progress(QStringLiteral("1 / 2"), QStringLiteral("Отменить"), 0, 2);
        progress.setWindowTitle(title);
        // Called after the title is set and before the dialog is shown, so the title it works with
        // is the one displayed.
        windowtitle::keepWhole(&progress);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QVERIFY(testhelpers::titleFits(&progress));
    }

    // Closing the window during a conversion asks first; Yes stops the
    // conversion and closes, reporting nothing more.
    void closingDuringConversionAsks()
    {
        testhelpers::FakeFfmpeg fake(QStringLiteral("exec sleep 600"));
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("Long"));
        route.direct.stops << stopWith(QStringLiteral("1"), sound(QStringLiteral("tone.mp3")));
        auto w = windowWith({ route });
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        exportVia(w.get());
        // close() asks its question only while a conversion runs, so the test must not close the
        // window before one has begun.
        QTRY_VERIFY_WITH_TIMEOUT(w->routeSelector()->isConverting(), 30000);

        QString text;
        answerNextMessageBox(QMessageBox::No, &text);
        // The question opens and is answered inside close(), which returns false when the answer
        // is No; its text can be compared at once.
        QVERIFY(!w->close());
        QCOMPARE(text, QStringLiteral("Идёт конвертация звуковых файлов. Прервать её и выйти?"));
        QVERIFY(w->isVisible());
        QVERIFY(w->routeSelector()->isConverting());

        answerNextMessageBox(QMessageBox::Yes);
        {
            cNoDialog none;
            QVERIFY(w->close());
            QVERIFY(!w->routeSelector()->isConverting());
            // Lets events queued by the stopped conversion arrive while the guard still watches,
            // so a late report would be caught.
            QCoreApplication::processEvents();
            QCOMPARE(none.seen(), QString());
        }
        QVERIFY(!w->isVisible());
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
    }

    void failedConversionsAreListed()
    {
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("Imported"));
        // One sound is missing and the other can be converted, so the test also shows that one
        // failure does not stop the rest: tone.wav is still written.
        route.direct.stops << stopWith(QStringLiteral("1"), QStringLiteral("/sdmmc/stopcast/absent.wav"))
                           << stopWith(QStringLiteral("2"), sound(QStringLiteral("tone.mp3")));
        auto w = windowWith({ route });
        // The checks see that the imported sound is missing; exported anyway,
        // its conversion fails.
        QStringList codes;
        answerFindings(kExportAnyway, &codes);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        cErrorReport report;
        // Armed before the click although the report comes later, when the conversion has ended;
        // the wait carries on across the QTRY below.
        answerErrorReport(&report, w.get());
        exportVia(w.get());
        QTRY_COMPARE_WITH_TIMEOUT(report.listed, QStringLiteral("/sdmmc/stopcast/absent.wav"), 60000);
        QVERIFY(codes.contains(QStringLiteral("sound-missing")));
        QCOMPARE(report.title, QStringLiteral("Ошибка"));
        // The progress dialog, with its Cancel, went before the report came.
        QVERIFY(!report.progressShown);
        QVERIFY(w->isEnabled());
        QCOMPARE(
            testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))), QStringList { QStringLiteral("tone.wav") });
        // Exported anyway, the script is written all the same, and the
        // report says so.
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))).size(), 1);
        QCOMPARE(report.note,
            QStringLiteral("Сценарии маршрутов всё же записаны, как было выбрано; звуковых файлов, которые не удалось "
                           "сконвертировать, на устройстве не будет."));
    }

    // Sounds that fail to convert in an export without errors: the report
    // says that no script was written, and none is.
    void failedConversionWritesNoScript()
    {
        // Each run of the converter fails at once with exit code 1. The sound file itself exists,
        // so the checks find no error beforehand and the export is not forced, unlike in
        // failedConversionsAreListed().
        testhelpers::FakeFfmpeg fake(QStringLiteral("exit 1"));
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("Failing"));
        route.direct.stops << stopWith(QStringLiteral("1"), sound(QStringLiteral("tone.mp3")));
        auto w = windowWith({ route });
        // Warnings only: "Export", not "Export anyway".
        QString acceptText;
        answerFindings(kExportAnyway, nullptr, &acceptText);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        cErrorReport report;
        answerErrorReport(&report, w.get());
        exportVia(w.get());
        QTRY_COMPARE_WITH_TIMEOUT(report.listed, sound(QStringLiteral("tone.mp3")), 60000);
        QCOMPARE(acceptText, QStringLiteral("Экспортировать"));
        QCOMPARE(report.note, kScriptsNotWritten);
        QVERIFY(report.noteShown);
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("route"))).isEmpty());
    }

    // The lists of files show one a line; the cancelled list holds the
    // failures apart, under their own heading.
    void errorListsShowOneFileALine_data()
    {
        QTest::addColumn<QStringList>("notConverted");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QString>("shown");
        const QString a = QStringLiteral("/sounds/a b.mp3");
        const QString c = QStringLiteral("/sounds/c.flac");
        const QString d = QStringLiteral("/sounds/d.wav");
        const QString next = QStringLiteral(",\n");
        QTest::newRow("failed") << QStringList() << QStringList { a, c } << a + next + c;
        QTest::newRow("cancelled") << QStringList { a, d } << QStringList() << a + next + d;
        // The failed list holds the same file twice, and both lines are expected, so duplicates
        // are kept. The text reads a, d, an empty line, the heading, then c and c.
        QTest::newRow("cancelled after failures")
            << QStringList { a, d } << QStringList { c, c }
            << a + next + d + QStringLiteral("\n\nНе удалось сконвертировать звуковые файлы:\n") + c + next + c;
    }

    void errorListsShowOneFileALine()
    {
        QFETCH(QStringList, notConverted);
        QFETCH(QStringList, failed);
        QFETCH(QString, shown);
        cErrorDialog dialog;
        // An empty first list means nothing was cancelled, so the row is shown as plain failures
        // without a heading inside the text.
        if (notConverted.isEmpty())
            dialog.setFiles(failed);
        else
            dialog.setCancelled(notConverted, failed);
        QCOMPARE(testhelpers::formPart<QPlainTextEdit>(&dialog, "fileList")->toPlainText(), shown);
    }

    // Without ffmpeg every sound fails for one reason, which is said once,
    // with the folders it was looked for in, and no list of files follows.
    void ffmpegNotFoundSaidOnce()
    {
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("No converter"));
        route.direct.stops << stopWith(QStringLiteral("1"), sound(QStringLiteral("tone.mp3")))
                           << stopWith(QStringLiteral("2"), sound(QStringLiteral("second.flac")));
        auto w = windowWith({ route });
        answerFindings(kExportAnyway);
        // PATH belongs to the whole process. It is saved before the change, and the scope guard
        // puts it back even when a failed check returns early; otherwise later tests would not
        // find ffmpeg either.
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        const auto restorePath = qScopeGuard([&]() { qputenv("PATH", oldPath); });
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        QString text, title;
        answerNextMessageBox(QMessageBox::Ok, &text, &title);
        bool listShown = false;
        // This wait is expected to stay unused: it takes only the error dialog and leaves the
        // message box to the answer armed above.
        QPointer<QTimer> listWait = testhelpers::onNextModal([&](QWidget *modal) {
            if (!qobject_cast<cErrorDialog *>(modal))
                return false;
            listShown = true;
            modal->close();
            return true;
        });
        // Since the list should not open, the wait is removed here before cleanup() counts it. It
        // may already be gone if the list did open, hence the QPointer.
        const auto endListWait = qScopeGuard([&]() { delete listWait.data(); });
        exportVia(w.get());
        // Waits for either outcome, so a list that wrongly opens ends the wait at once instead of
        // after 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty() || listShown, 60000);
        QCOMPARE(title, QStringLiteral("Ошибка"));
        // The folders are named in the order of the search: the program's own, then the one folder
        // that PATH holds.
        QCOMPARE(text,
            QStringLiteral("ffmpeg не найден. Он искался в папках:\n%1\n%2\n\n%3")
                .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                    QDir::toNativeSeparators(empty.path()), kScriptsNotWritten));
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("route"))).isEmpty());
        QVERIFY(!listShown);
        QVERIFY(w->isEnabled());
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
    }

    // An empty folder would mean the program's current folder: OK is
    // refused with a message, the dialog stays, and a folder then given is
    // used.
    void emptyOutputFolderRefused()
    {
        QTemporaryDir cwd, out;
        const QString oldCwd = QDir::currentPath();
        // The current folder is made an empty temporary one, so a file written there by mistake
        // shows up in the isEmpty() check below.
        QDir::setCurrent(cwd.path());
        auto w = windowWith({ makeRoute(QStringLiteral("A")) });
        answerFindings(kExportAnyway);
        QString text;
        bool stayed = false;
        answerSaveDialog([&](cSaveDialog *d) {
            // Two spaces rather than nothing: a folder name that is only blanks has to be refused
            // like an empty one.
            testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(QStringLiteral("  "));
            // Armed inside the callback, just before the click that opens the message. The message
            // runs and closes within that click, so `stayed` is read after the refusal.
            answerNextMessageBox(QMessageBox::Ok, &text);
            testhelpers::formPart<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            stayed = d->isVisible();
            // answerSaveDialog() accepts the dialog once this callback returns, now with a real
            // folder.
            testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path());
        });
        exportVia(w.get());
        // Restored before the first check, because a failed check leaves the function at once and
        // the process would stay in a folder about to be removed.
        QDir::setCurrent(oldCwd);
        QCOMPARE(text, QStringLiteral("Сначала выберите директорию для результата."));
        QVERIFY(stayed);
        QVERIFY(QDir(cwd.path()).isEmpty());
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))), QStringList { QStringLiteral("A.lua") });
    }

    void findingsAskBeforeTheExport_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("written");
        QTest::newRow("error, cancel") << true << int(QDialogButtonBox::RejectRole) << false;
        QTest::newRow("error, export anyway") << true << int(QDialogButtonBox::AcceptRole) << true;
        QTest::newRow("warnings, cancel") << false << int(QDialogButtonBox::RejectRole) << false;
        QTest::newRow("warnings, export") << false << int(QDialogButtonBox::AcceptRole) << true;
    }

    void findingsAskBeforeTheExport()
    {
        QFETCH(bool, error);
        QFETCH(int, role);
        QFETCH(bool, written);
        QTemporaryDir out;
        cRoute route = makeRoute(QStringLiteral("Clash"));
        route.base_text = { QStringLiteral("Stop: "), QString(), QString() };
        route.direct.stops << stopWith(QStringLiteral("1"), sound(QStringLiteral("tone.mp3")));
        // For an error the second sound is another file that also becomes tone.wav; otherwise it
        // is second.flac, which clashes with nothing.
        route.reverse.stops << stopWith(
            QStringLiteral("2"), sound(error ? QStringLiteral("other/tone.ogg") : QStringLiteral("second.flac")));
        // The empty name gives a warning in every row, so the list of findings opens even when
        // there is no error.
        route.reverse.stops.first().name.clear();
        auto w = windowWith({ route });
        QStringList codes;
        QString acceptText;
        bool acceptIsDefault = false;
        answerFindings(QDialogButtonBox::ButtonRole(role), &codes, &acceptText, &acceptIsDefault);
        // The timer is kept because the save dialog does not open in the rows that cancel; there
        // it is deleted below so that cleanup() finds no wait left.
        QTimer *save = answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path()); });
        exportVia(w.get());

        // Errors need the user to overrule them; warnings alone are one question.
        const QStringList expected = error ? QStringList { QStringLiteral("device-name-shared"),
            QStringLiteral("name-empty"), QStringLiteral("device-name-shared") }
                                           : QStringList { QStringLiteral("name-empty") };
        // The order counts as well as the codes: in the error rows the shared device name is
        // listed twice, before and after the empty name.
        QCOMPARE(codes, expected);
        QCOMPARE(acceptText, error ? QStringLiteral("Всё равно экспортировать") : QStringLiteral("Экспортировать"));
        // The export button is the default one only when there are no errors, so overruling an
        // error takes a deliberate choice.
        QCOMPARE(acceptIsDefault, !error);
        if (written) {
            QTRY_VERIFY_WITH_TIMEOUT(
                w->isEnabled() && QFile::exists(out.filePath(QStringLiteral("route/Clash.lua"))), 60000);
        } else {
            delete save;
            QVERIFY(QDir(out.path()).isEmpty());
            QVERIFY(w->isEnabled());
        }
    }

    void routesSharingIdentifierGetOwnFiles()
    {
        QTemporaryDir out;
        const QUuid id = QUuid::createUuid();
        // Both routes get the same id and the same short name, which leads to two separate
        // findings and to two scripts that would both be 7.lua.
        cRoute a = makeRoute(QStringLiteral("Copy one"), id);
        a.short_name = QStringLiteral("7");
        cRoute b = makeRoute(QStringLiteral("Copy two"), id);
        b.short_name = QStringLiteral("7");
        auto w = windowWith({ a, b });

        QStringList codes;
        answerFindings(kExportAnyway, &codes);
        int tabs = 0;
        answerSaveDialog([&](cSaveDialog *d) {
            tabs = d->pageCount();
            testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(out.path());
        });
        QString text;
        // Accepting the dialog with two equal file names brings up this warning, which names both
        // routes.
        answerNextMessageBox(QMessageBox::Ok, &text);
        // The dialog comes back after the warning, for a name to be changed.
        QTimer *again = answerSaveDialog([&](cSaveDialog *d) {
            // Only the second page's name changes. The folder typed the first time is not entered
            // again, yet the files are expected there, so the dialog must keep it.
            testhelpers::formPart<QLineEdit>(d->page(1), "fileNameEdit")->setText(QStringLiteral("7b"));
        });
        Q_UNUSED(again)
        exportVia(w.get());
        QCOMPARE(tabs, 2);
        QVERIFY(codes.contains(QStringLiteral("route-id-shared")));
        QVERIFY(codes.contains(QStringLiteral("script-file-shared")));
        QVERIFY(text.contains(QStringLiteral("Copy one, Copy two")));
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))),
            (QStringList { QStringLiteral("7.lua"), QStringLiteral("7b.lua") }));
        // Checking the contents shows that each file holds its own route; looking routes up by
        // their shared id could have written one of them twice.
        QVERIFY(testhelpers::readFile(out.filePath(QStringLiteral("route/7.lua"))).contains("Copy one"));
        QVERIFY(testhelpers::readFile(out.filePath(QStringLiteral("route/7b.lua"))).contains("Copy two"));
    }

    void folderThatCannotBeMade()
    {
        QTemporaryDir out;
        // A plain file stands where the folder should go, so creating the folder fails whatever
        // rights the user running the tests has.
        QFile blocker(out.filePath(QStringLiteral("a file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto w = windowWith({ makeRoute(QStringLiteral("A")) });
        answerFindings(kExportAnyway);
        answerSaveDialog(
            [&](cSaveDialog *d) { testhelpers::formPart<QLineEdit>(d, "outputDir")->setText(blocker.fileName()); });
        QString text;
        answerNextMessageBox(QMessageBox::Ok, &text);
        exportVia(w.get());
        QVERIFY(text.startsWith(QStringLiteral("Не удалось создать папку:")));
        // Only the blocking file is left, so the failed export wrote nothing beside it either.
        QCOMPARE(testhelpers::filesIn(out.path()), QStringList { QStringLiteral("a file") });
    }
};

// Takes the same steps as routestesting::runTest(). The identity is set before anything uses
// QSettings, and the translators are installed because the tests compare Russian texts; they are
// deleted after the tests, while the application still exists.
int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);
    tst_export test;
    const int result = QTest::qExec(&test, argc, argv);
    qDeleteAll(translators);
    return result;
}
#include "tst_export.moc"
