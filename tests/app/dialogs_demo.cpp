// Shows the main window with the demo project and one of the editor's
// dialogs over it, opened as a user opens it, then photographs the screen
// and ends: for looking at every dialog in both languages (see
// dialogs-screenshot.sh). Arguments: the dialog's name (the first argument;
// see usage()), out=FILE.png, and lang=en for the texts untranslated, as
// they stand in the sources. Uses the settings of whatever home it runs in.
#include "cerrordialog.h"
#include "cfindingsdialog.h"
#include "cgtfsdialog.h"
#include "cmainwindow.h"
#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "crouteselector.h"
#include "csavedialog.h"
#include "cspeechdialog.h"
#include "cstopeditor.h"
#include "demoproject.h"
#include "gtfstesthelpers.h"
#include "startup.h"
#include "testhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const char *const kDialogs = "check findings save progress failed done gtfs gtfsnote speech unsaved openerror "
                             "importerror";

int usage()
{
    QTextStream(stderr) << "usage: stcr_dialogs_demo DIALOG out=FILE.png [lang=en]\nDIALOG: " << kDialogs << '\n';
    return 2;
}

QPushButton *dockButton(cMainWindow &window, const char *name)
{
    return window.routeSelector()->findChild<QPushButton *>(QString::fromLatin1(name));
}

QAction *importAction(cMainWindow &window, int index)
{
    return dockButton(window, "importRouteBtn")->menu()->actions().at(index);
}

// The export's first two questions: the findings, then the scripts and the
// folder, which is `output` when given (else the dialog stays).
void answerExport(const QString &output)
{
    testhelpers::onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<cFindingsDialog *>(modal);
        if (!dialog)
            return false;
        dialog->accept();
        return true;
    });
    if (output.isEmpty())
        return;
    testhelpers::onNextModal([output](QWidget *modal) {
        auto *dialog = qobject_cast<cSaveDialog *>(modal);
        if (!dialog)
            return false;
        dialog->findChild<QLineEdit *>(QStringLiteral("outputDir"))->setText(output);
        dialog->accept();
        return true;
    });
}

// Photographs the screen once `shown` finds the dialog shown, with time for
// the window manager and the painting, and ends the program there: a modal
// dialog's own loop would otherwise keep it.
void photographWhen(std::function<bool()> shown, const QString &out)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, shown, out]() {
        if (!shown())
            return;
        poll->stop();
        QTimer::singleShot(1500, [out]() {
            const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(out);
            std::_Exit(saved ? 0 : 1);
        });
    });
    poll->start(100);
    // A dialog that never comes ends the program too, with a failure and a
    // picture of what came instead.
    QTimer::singleShot(30000, [out] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral(".failed.png"));
        std::_Exit(3);
    });
}

template <typename T> std::function<bool()> visible(const QString &name = QString())
{
    return [name]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<T *>(widget) && widget->isVisible() && (name.isEmpty() || widget->objectName() == name))
                return true;
        }
        return false;
    };
}

// A route whose long name the findings must show without hiding the stop
// and the message, with a stop whose place was never set and a sound that
// is missing.
cRoute longRoute(const QString &sounds)
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Route 101: Northern Industrial Zone - Central Railway Station - Riverside Hospital - "
                                "Airport Terminal 2");
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = QStringLiteral("Riverside Hospital");
    stop.sound = sounds + QStringLiteral("/missing.wav");
    route.direct.stops << stop;
    return route;
}

} // namespace

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QStringList arguments = app.arguments();
    const QList<QTranslator *> translators
        = arguments.contains(QStringLiteral("lang=en")) ? QList<QTranslator *>() : startup::installTranslators(app);
    QString out;
    for (const QString &argument : arguments) {
        if (argument.startsWith(QStringLiteral("out=")))
            out = QDir::current().absoluteFilePath(argument.mid(4));
    }
    const QString dialog = arguments.value(1);
    if (out.isEmpty() || !QString::fromLatin1(kDialogs).split(QLatin1Char(' ')).contains(dialog))
        return usage();

    QTemporaryDir work;
    const QString sounds = work.filePath(QStringLiteral("sounds"));
    QDir().mkpath(sounds);
    // Real sounds, so that an export has nothing to say of them.
    QList<cRoute> routes = demoRoutes(sounds, [](const QString &path) { testhelpers::makeTone(path, 0.3); });
    if (dialog == QLatin1String("check") || dialog == QLatin1String("findings"))
        routes << longRoute(sounds);

    cMainWindow window;
    window.projectManager()->document()->records().routes = routes;
    emit window.projectManager()->projectOpened();
    window.show();
    window.tabWidget()->setCurrentIndex(0);
    auto *routeList = window.routeSelector()->findChild<QListWidget *>(QStringLiteral("routeList"));
    routeList->selectAll();

    std::unique_ptr<testhelpers::FakeFfmpeg> ffmpeg;
    const QString output = work.filePath(QStringLiteral("card"));
    std::function<void()> open;
    std::function<bool()> shown;
    if (dialog == QLatin1String("check")) {
        open = [&] { dockButton(window, "checkProjectBtn")->click(); };
        shown = visible<cFindingsDialog>();
    } else if (dialog == QLatin1String("findings")) {
        open = [&] { dockButton(window, "saveRouteBtn")->click(); };
        shown = visible<cFindingsDialog>();
    } else if (dialog == QLatin1String("save")) {
        answerExport(QString());
        open = [&] { dockButton(window, "saveRouteBtn")->click(); };
        shown = visible<cSaveDialog>();
    } else if (dialog == QLatin1String("progress") || dialog == QLatin1String("failed")) {
        // A converter that takes its time, or one that fails every file.
        ffmpeg = std::make_unique<testhelpers::FakeFfmpeg>(
            dialog == QLatin1String("progress") ? QStringLiteral("exec sleep 30") : QStringLiteral("exit 1"));
        answerExport(output);
        open = [&] { dockButton(window, "saveRouteBtn")->click(); };
        shown = dialog == QLatin1String("progress") ? visible<QProgressDialog>() : visible<cErrorDialog>();
    } else if (dialog == QLatin1String("done")) {
        answerExport(output);
        open = [&] { dockButton(window, "saveRouteBtn")->click(); };
        shown = visible<QMessageBox>(QStringLiteral("exportDoneMessage"));
    } else if (dialog == QLatin1String("gtfs") || dialog == QLatin1String("gtfsnote")) {
        const QString feed = work.filePath(QStringLiteral("feed.zip"));
        gtfstest::writeZip(feed, gtfstest::joinableFeed());
        const bool note = dialog == QLatin1String("gtfsnote");
        testhelpers::answerNextFileDialog(feed);
        // The pair of one short name chosen, and R1; for the note, not joined.
        testhelpers::onNextModal([note](QWidget *modal) {
            auto *gtfs = qobject_cast<cGtfsDialog *>(modal);
            if (!gtfs)
                return false;
            auto *table = gtfs->findChild<QTreeWidget *>(QStringLiteral("routeTable"));
            for (int row = 0; row < table->topLevelItemCount(); ++row) {
                QTreeWidgetItem *item = table->topLevelItem(row);
                item->setSelected(item->text(0) == QLatin1String("15") || item->text(0) == QLatin1String("7"));
            }
            if (note) {
                gtfs->findChild<QCheckBox *>(QStringLiteral("joinBox"))->setChecked(false);
                gtfs->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            }
            return true;
        });
        open = [&] { importAction(window, 2)->trigger(); };
        shown = note ? visible<QMessageBox>() : visible<cGtfsDialog>();
    } else if (dialog == QLatin1String("speech")) {
        window.tabWidget()->setCurrentIndex(1);
        open = [&] {
            window.stopEditor()->findChild<QToolButton *>(QStringLiteral("speakBtn"))->menu()->actions().last()->trigger();
        };
        shown = visible<cSpeechDialog>();
    } else if (dialog == QLatin1String("unsaved")) {
        open = [&] {
            dockButton(window, "addRouteBtn")->click();
            window.close();
        };
        shown = visible<QMessageBox>();
    } else if (dialog == QLatin1String("openerror")) {
        const QString broken = work.filePath(QStringLiteral("broken.stcr"));
        testhelpers::writeFile(broken, "project = {");
        testhelpers::answerNextFileDialog(broken);
        open = [&] { dockButton(window, "openProjectBtn")->click(); };
        shown = visible<QMessageBox>();
    } else {
        const QString broken = work.filePath(QStringLiteral("three.evt"));
        testhelpers::writeFile(broken, "<eventlist></eventlist><eventlist></eventlist><eventlist></eventlist>");
        testhelpers::answerNextFileDialog(broken);
        open = [&] { importAction(window, 0)->trigger(); };
        shown = visible<QMessageBox>();
    }
    photographWhen(shown, out);
    // Once the window is laid out and shown by the window manager.
    QTimer::singleShot(700, open);
    const int result = app.exec();
    qDeleteAll(translators);
    return result;
}
