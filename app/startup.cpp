#include "startup.h"

#include "cmainwindow.h"
#include "cplayer.h"
#include "crouteselector.h"
#include "identity.h"
#include "windowtitle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace startup {

namespace {

// Runs a function once, after the first paint of a widget has reached the
// screen. It is the widget's child, so it goes with the widget.
class cAfterFirstPaint : public QObject
{
public:
    cAfterFirstPaint(QWidget *widget, std::function<void()> then)
        : QObject(widget)
        , m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the paint event is the first of the window's widgets,
            // and the rest are painted and flushed before this runs.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_then();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

void write(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

void setIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::kApplication));
    // Lets the desktop match the windows to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("stopcaster"));
}

void setLook(QApplication &app)
{
    // Parts that identify the program to others (the tile requests) read it here.
    QCoreApplication::setApplicationVersion(identity::versionText());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/bus.ico")));
    windowtitle::keepMessageBoxTitlesWhole(app);

    // A missing style sheet leaves the program unstyled, without a message.
    QFile css(QStringLiteral(":/css/stcr.css"));
    if (css.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray bytes = css.readAll();
        const int nul = bytes.indexOf('\0');
        app.setStyleSheet(QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)));
        css.close();
    }
}

QList<QTranslator *> installTranslators(QCoreApplication &app)
{
    // The interface is always Russian; a catalogue that fails to load leaves
    // its texts in English.
    auto *qtTranslator = new QTranslator;
    qtTranslator->load(QStringLiteral(":/tr/qt_ru.qm"));
    auto *appTranslator = new QTranslator;
    appTranslator->load(QStringLiteral(":/tr/stcr.qm"));
    app.installTranslator(qtTranslator);
    app.installTranslator(appTranslator);
    return { qtTranslator, appTranslator };
}

cArguments::cArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(tr("Editor of the route data of an on-board stop announcer."));
    // Qt's own help option would also offer --help-all, whose list of Qt's
    // options only the parser's process() can print, and that exits.
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, tr("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("PROJECT.stcr"), tr("The project file to open."), QStringLiteral("[PROJECT.stcr]"));
    parser.addPositionalArgument(
        QStringLiteral("/sound:N"), tr("The number of the audio output device."), QStringLiteral("[/sound:N]"));

    // Help and version win over unknown options, so that they can be answered
    // before the GUI has taken its own options (-platform, -style) away.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        m_action = Action::ShowHelp;
        m_message = parser.helpText();
        return;
    }
    if (parser.isSet(version)) {
        m_action = Action::ShowVersion;
        m_message = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), identity::versionText());
        return;
    }
    if (!parsed) {
        m_action = Action::Refuse;
        m_message = parser.errorText() + QLatin1Char('\n') + tr("Run \"stopcaster --help\" for the options.")
            + QLatin1Char('\n');
        return;
    }
    for (const QString &argument : parser.positionalArguments()) {
        if (!cPlayer::isDeviceOption(argument)) {
            m_project = argument;
            break;
        }
    }
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    // QGuiApplication's and QApplication's own options.
    static const QStringList withValue { "platform", "platformpluginpath", "platformtheme", "plugin", "display",
        "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "title", "name", "session", "style",
        "stylesheet", "font", "fn", "background", "bg", "foreground", "fg", "button", "btn", "visual", "ncols",
        "cmap", "qmljsdebugger" };
    static const QStringList flags { "reverse", "widgetcount", "nograb", "dograb", "sync", "testability" };
    QStringList kept;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString name = argument;
        optionsEnded = optionsEnded || name == QLatin1String("--");
        if (i == 0 || optionsEnded || !name.startsWith(QLatin1Char('-'))) {
            kept << argument;
            continue;
        }
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const QString bare = equals < 0 ? name : name.left(equals);
        if (withValue.contains(bare)) {
            if (equals < 0)
                ++i;
            continue;
        }
        if (!flags.contains(name))
            kept << argument;
    }
    return kept;
}

int answerWithoutWindow(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<QTranslator *> translators = installTranslators(app);
    const cArguments arguments(withoutQtOptions(QCoreApplication::arguments()));
    int result = -1;
    if (arguments.action() == cArguments::Action::ShowHelp || arguments.action() == cArguments::Action::ShowVersion) {
        write(stdout, arguments.message());
        result = 0;
    } else if (arguments.action() == cArguments::Action::Refuse) {
        write(stderr, arguments.message());
        result = 2;
    }
    qDeleteAll(translators);
    return result;
}

void showAndOpen(cMainWindow *window, const QString &project)
{
    if (!project.isEmpty()) {
        cRouteSelector *dock = window->routeSelector();
        new cAfterFirstPaint(window, [dock, project] { dock->openProjectFile(project); });
    }
    window->show();
}

void leave(QApplication *app, int result)
{
    // A lookup of a tile server's host name waits for the resolver, for
    // seconds when there is no network, and the application's destruction
    // and the static destructors wait for the thread that runs it. Nothing
    // of the program's is left to finish by now, so after a moment for Qt's
    // own tidying the process ends regardless.
    std::thread([result]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTeardownGraceMs));
        std::fflush(nullptr);
        std::_Exit(result);
    }).detach();
    delete app;
    std::exit(result);
}

} // namespace startup
