/*
 * Turns the arguments of stopcaster-cli into one call of a command and its outcome into an exit
 * status. run() takes out --verbose, looks the command up in a static table, lets parse() check
 * the rest against that table's entry and calls the entry's handler. Results go to standard output
 * through print() and printBytes(), messages to standard error through error(), both in the
 * console's encoding. A failed write is only noted in g_outputError when it happens; finished()
 * reads it at the end, so a command's exit code has to pass through there.
 */
#include "ccommandline.h"

#include "commands.h"
#include "identity.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Messages for people in the console's own encoding: on Windows its code
// page, which is not the ANSI one that the local 8-bit encoding names.
QByteArray forConsole(const QString &text)
{
#ifdef Q_OS_WIN
    // GetConsoleOutputCP() gives 0 when the process has no console; the ANSI code page stands in
    // then.
    const UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : GetACP();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    // The first call only measures, the second fills the buffer. The length is passed explicitly,
    // so no terminator is counted; QByteArray keeps one of its own after the data, which lets
    // callers hand the result to fputs().
    const int size = WideCharToMultiByte(codePage, 0, wide, text.size(), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide, text.size(), bytes.data(), size, nullptr, nullptr);
    return bytes;
#else
    return text.toLocal8Bit();
#endif
}

#ifdef Q_OS_WIN
// Qt sends its messages to the debugger when the console has no window, as
// when another program starts the tool, and writes them in the ANSI code
// page: here they go to standard error in the console's, as the tool's own do.
void toStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::fputs(forConsole(qFormatLogMessage(type, context, message) + QLatin1Char('\n')).constData(), stderr);
    // Flushed at once, so the text is out before the abort() that follows a fatal message.
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}
#endif

} // namespace

QString cCommandLine::encodingHelp()
{
    // Shared by the summaries of script and export, so the two cannot drift apart.
    return tr("The scripts' texts are written in ENCODING (by default the setting Export/DeviceEncoding, else "
              "Windows-1251, as the device has always read them); a text it cannot hold is an error, and nothing "
              "is written.");
}

const QList<cCommandLine::cCommand> &cCommandLine::commands()
{
    // Built on the first call, so the summaries are in the language that tr() gives at that moment
    // and stay in it. An entry reads: name, synopsis, summary, number of positional arguments,
    // options with a value, required options, handler and, last and optional, flags without a
    // value. A required option must also stand among the options with a value, or parse() rejects
    // it as unknown. Rules the table cannot express, such as drive's choice between --track and
    // --simulate, are not checked by parse().
    static const QList<cCommand> table = {
        { QStringLiteral("check"), QStringLiteral("PROJECT.stcr"),
            tr("Open the project as the editor does; exit 0 only when the whole file was read."), 1, {}, {},
            &commands::check },
        { QStringLiteral("save"), QStringLiteral("PROJECT.stcr OUTPUT.stcr [--encoding Windows-1251|UTF-8]"),
            tr("Open the project and write it again; write nothing when it did not open cleanly. The file is "
               "written in the encoding it was read in (Windows-1251 for a file made on a Russian Windows), or in "
               "ENCODING; a text that the encoding cannot hold is an error, and nothing is written."),
            2, { QStringLiteral("encoding") }, {}, &commands::save },
        { QStringLiteral("import"), QStringLiteral("FILE --output OUTPUT.stcr [--into PROJECT.stcr]"),
            tr("Import one route from an event-list file (.evt) or a device route script (.lua) into PROJECT "
               "(or a new, empty project) and save it as OUTPUT."),
            1, { QStringLiteral("output"), QStringLiteral("into") }, { QStringLiteral("output") }, &commands::import },
        { QStringLiteral("script"), QStringLiteral("PROJECT.stcr ROUTE [--encoding Windows-1251|UTF-8]"),
            tr("Print the device route script of the first route whose name or identifier is ROUTE.") + QLatin1Char(' ')
                + encodingHelp(),
            2, { QStringLiteral("encoding") }, {}, &commands::script },
        { QStringLiteral("dump"), QStringLiteral("PROJECT.stcr"), tr("Print the project as JSON."), 1, {}, {},
            &commands::dump },
        { QStringLiteral("lint"), QStringLiteral("PROJECT.stcr [--route ROUTE]... [--json]"),
            tr("Check the routes whose name or identifier is ROUTE (all routes when none is given) as the editor "
               "does before an export; print one finding a line, or all of them as a JSON array. Exit 0 when "
               "there is no error, warnings or not."),
            1, { QStringLiteral("route") }, {}, &commands::lint, { QStringLiteral("json") } },
        { QStringLiteral("export"),
            QStringLiteral("PROJECT.stcr --output DIR [--route ROUTE]... [--jobs N] [--force] "
                           "[--encoding Windows-1251|UTF-8]"),
            tr("Write the routes whose name or identifier is ROUTE (all routes when none is given) for the device, "
               "as the editor's \"Save selected routes\" does: scripts into DIR/route, converted sounds into "
               "DIR/stopcast. N sounds are converted at once (by default the setting Converter/Jobs, else one per "
               "core).")
                + QLatin1Char(' ')
                + tr("It checks the routes as lint does first, and writes nothing when there is an error, unless "
                     "--force is given.")
                + QLatin1Char(' ') + encodingHelp(),
            1,
            { QStringLiteral("output"), QStringLiteral("route"), QStringLiteral("jobs"), QStringLiteral("encoding") },
            { QStringLiteral("output") }, &commands::exportRoutes, { QStringLiteral("force") } },
        { QStringLiteral("speak"),
            QStringLiteral("PROJECT.stcr --output OUTPUT.stcr [--sounds DIR] [--route ROUTE]... [--voice V] "
                           "[--overwrite]"),
            tr("Speak the names of the stops without a sound of the routes whose name or identifier is ROUTE (all "
               "routes when none is given) into WAV files in DIR (the folder \"sounds\" beside OUTPUT when none is "
               "given), as the editor's \"Speak missing sounds\" does, give the stops these sounds and save the "
               "project as OUTPUT. --voice names an espeak-ng voice (by default the setting Speech/Voice, else "
               "\"ru\"); --overwrite speaks every stop, also those that have a sound."),
            1, { QStringLiteral("output"), QStringLiteral("sounds"), QStringLiteral("route"), QStringLiteral("voice") },
            { QStringLiteral("output") }, &commands::speak, { QStringLiteral("overwrite") } },
        { QStringLiteral("import-gtfs"),
            QStringLiteral("FEED [--route ROUTE]... [--list] [--join] --output OUTPUT.stcr [--into PROJECT.stcr]"),
            tr("Import the routes whose route_id is ROUTE, or else whose short name is ROUTE (every route that has "
               "it), from the GTFS feed FEED (a zip archive or a folder) into PROJECT (or a new, empty project) and "
               "save it as OUTPUT; every route with trips when no ROUTE is given. --list prints the feed's routes "
               "instead: route_id, short name, long name and the numbers of trips in direction 0, in direction 1 "
               "and without direction, separated by tabs; a short name that several routes share is named on "
               "standard error. --join makes one route of two that share a short name and run one direction each, "
               "the first as the direct branch and the second as the reverse one."),
            1, { QStringLiteral("output"), QStringLiteral("into"), QStringLiteral("route") }, {}, &commands::importGtfs,
            { QStringLiteral("list"), QStringLiteral("join") } },
        { QStringLiteral("drive"),
            QStringLiteral("PROJECT.stcr --route ROUTE [--branch direct|reverse] (--track FILE [--speed KMH] | "
                           "--simulate KMH [--period S] [--dwell S] [--noise M] [--seed N]) [--json]"),
            tr("Replay a drive against a branch of the route whose name or identifier is ROUTE (the direct one "
               "unless --branch says otherwise) and say, stop by stop, what the device would do: announced, "
               "blocked-by-course or missed, then the findings (repeated, out-of-order, fragile). The drive is a "
               "GPX track or an NMEA log (FILE; points without time move at --speed KMH), or one simulated along "
               "the branch at KMH km/h, a fix every S seconds (1), waiting S seconds at each stop (0), with GPS "
               "noise of M metres (0) from seed N (1). Exit 0 when every stop is announced exactly once and in "
               "order."),
            1,
            { QStringLiteral("route"), QStringLiteral("branch"), QStringLiteral("track"), QStringLiteral("speed"),
                QStringLiteral("simulate"), QStringLiteral("period"), QStringLiteral("dwell"), QStringLiteral("noise"),
                QStringLiteral("seed") },
            { QStringLiteral("route") }, &commands::drive, { QStringLiteral("json") } },
    };
    return table;
}

QStringList cCommandLine::cArguments::all(const QString &option) const
{
    // values() gives the latest insertion first; reversing restores the order of the command line,
    // so "--route 5 --route 7" yields 5, then 7.
    QStringList values = options.values(option);
    std::reverse(values.begin(), values.end());
    return values;
}

int cCommandLine::run(const QStringList &given)
{
    // --verbose, for every command, before the "--" that ends the options.
    QStringList arguments;
    bool verbose = false;
    bool optionsEnded = false;
    for (const QString &argument : given) {
        // Removed wherever it stands before "--", so the commands need not know it: "check a.stcr
        // --verbose" goes on as "check a.stcr". After "--" it is an ordinary argument and stays.
        if (!optionsEnded && argument == QLatin1String("--verbose")) {
            verbose = true;
            continue;
        }
        // The "--" itself is passed on, because parse() needs it to tell where the options end.
        optionsEnded = optionsEnded || argument == QLatin1String("--");
        arguments << argument;
    }
    // The editor's log keeps every message; a terminal gets the warnings and
    // errors, and the debug messages only when asked, which are then not
    // even composed.
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
#ifdef Q_OS_WIN
    // Installed before any command runs, so the messages of opening a project already go through
    // it.
    qInstallMessageHandler(toStandardError);
#endif
    // Must come before arguments.first(), which needs a list that is not empty.
    if (arguments.isEmpty())
        return usageError(tr("no command given"), nullptr);
    const QString &name = arguments.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        print(help());
        return finished(Success);
    }
    if (name == QLatin1String("--version")) {
        print(QStringLiteral("stopcaster-cli %1\n").arg(identity::versionText()));
        return finished(Success);
    }
    for (const cCommand &command : commands()) {
        if (command.name != name)
            continue;
        const QStringList rest = arguments.mid(1);
        // Without a "--", indexOf() gives -1 and mid(0, -1) returns the whole list; with one, a
        // "--help" after it is left to be a positional argument.
        const QStringList options = rest.mid(0, rest.indexOf(QLatin1String("--")));
        // Looked for before parse(), so "export --help" prints the help instead of complaining
        // about the missing --output.
        if (options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"))) {
            print(usage(command) + command.summary + QLatin1Char('\n'));
            return finished(Success);
        }
        cArguments parsed;
        QString problem;
        // A refused command line never reaches the handler, so nothing has been read or written by
        // then.
        if (!parse(command, rest, parsed, problem))
            return usageError(problem, &command);
        const int code = command.run(parsed);
        // A usage error found by the command itself, such as a value it refuses.
        if (code == UsageError)
            std::fputs(forConsole(usage(command)).constData(), stderr);
        // Every command's code goes through finished(), which can still turn a success into a
        // failure.
        return finished(code);
    }
    return usageError(tr("unknown command \"%1\"").arg(name), nullptr);
}

// Sorts the arguments into positional ones and options and checks them against the command's
// entry. On false, `problem` holds the message and `parsed` may be half filled, so the caller must
// not use it.
bool cCommandLine::parse(const cCommand &command, const QStringList &arguments, cArguments &parsed, QString &problem)
{
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Only a double dash begins an option: "-5" or "-h" counts as positional here.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            parsed.positional << argument;
            continue;
        }
        // What follows "--" is taken as it stands, even when it begins with "--".
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString option = argument.mid(2);
        QString value;
        // Split at the first "=", so "--output=a=b.stcr" gives the option "output" and the value
        // "a=b.stcr".
        const int equals = option.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        if (command.flags.contains(option)) {
            // Tests whether there was an "=", not whether the value is empty, so "--json=" is
            // refused as well.
            if (equals >= 0) {
                problem = tr("option --%1 takes no value").arg(option);
                return false;
            }
            // A flag has an empty value; what counts is that the key is present.
            parsed.options.insert(option, QString());
            continue;
        }
        if (!command.options.contains(option)) {
            problem = tr("unknown option --%1").arg(option);
            return false;
        }
        // "--sounds=" has its value already, an empty one, and does not take the next argument.
        if (equals < 0) {
            if (i + 1 == arguments.size()) {
                problem = tr("option --%1 needs a value").arg(option);
                return false;
            }
            // The next argument is taken whatever it looks like, so "--noise -5" gives the value
            // "-5". Advancing i keeps it from being read again as an argument of its own.
            value = arguments.at(++i);
        }
        parsed.options.insert(option, value);
    }
    // Checks presence only: "--output=" passes here with an empty value.
    for (const QString &option : command.required) {
        if (!parsed.options.contains(option)) {
            problem = tr("option --%1 is required").arg(option);
            return false;
        }
    }
    // The count must match exactly, so a surplus argument is an error and is not silently ignored.
    // A missing required option is reported before a wrong count.
    if (parsed.positional.size() != command.positionalCount) {
        problem = tr("expected %1 argument(s), got %2").arg(command.positionalCount).arg(parsed.positional.size());
        return false;
    }
    return true;
}

QString cCommandLine::usage(const cCommand &command)
{
    // Both texts go into one arg() call, so a "%" followed by a digit in the first would not be
    // replaced by the second.
    return tr("Usage: stopcaster-cli %1 %2\n").arg(command.name, command.synopsis);
}

QString cCommandLine::help()
{
    // The command list comes from the same table that run() searches, so a new entry shows up here
    // by itself.
    QString text = tr("Usage: stopcaster-cli COMMAND ARGUMENTS...\n       stopcaster-cli --version\n\nCommands:\n");
    for (const cCommand &command : commands())
        text += QStringLiteral("  %1 %2\n      %3\n").arg(command.name, command.synopsis, command.summary);
    text += tr("\nExit status: 0 on success, 1 on failure, 2 on a usage error.\n"
               "The reader's warnings and errors go to standard error; with --verbose (given to any command), "
               "its debug messages too.\n");
    return text;
}

// Prints the message and then a hint: the command's usage, or the way to the command list when
// `command` is null because no command was recognised. It returns the exit code so that callers
// can report and leave in one statement.
int cCommandLine::usageError(const QString &message, const cCommand *command)
{
    error(message);
    const QString hint = command ? usage(*command) : tr("Run \"stopcaster-cli --help\" for the list of commands.\n");
    std::fputs(forConsole(hint).constData(), stderr);
    return UsageError;
}

void cCommandLine::error(const QString &message)
{
    // Goes to standard error, so that it never mixes with a result another program reads from
    // standard output.
    const QString text = QStringLiteral("stopcaster-cli: %1\n").arg(message);
    std::fputs(forConsole(text).constData(), stderr);
}

// Makes a text fit on one line of output by writing control characters and the Unicode line and
// paragraph separators as visible escapes. Everything else passes unchanged, including both halves
// of a surrogate pair, so characters beyond U+FFFF survive.
QString cCommandLine::oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        // Code units up to 0xff get two hexadecimal digits and larger ones four: U+0007 becomes
        // \x07 and U+2028 becomes \x2028.
        const ushort u = c.unicode();
        if (c.category() != QChar::Other_Control && u != 0x2028 && u != 0x2029)
            line += c;
        else if (u == '\n')
            line += QLatin1String("\\n");
        else if (u == '\t')
            line += QLatin1String("\\t");
        else if (u == '\r')
            line += QLatin1String("\\r");
        else
            line += QStringLiteral("\\x%1").arg(u, u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
    }
    return line;
}

void cCommandLine::print(const QString &text)
{
    // For text meant for people; bytes whose encoding is already settled go to printBytes()
    // directly, without this conversion.
    printBytes(forConsole(text));
}

namespace {
// Why writing to standard output failed first; 0 while it has not.
int g_outputError = 0;

// Keeps the first cause, since later writes may fail for another reason. Callers clear errno
// before writing, so a stale value is not taken for the cause; if the library set none, EIO stands
// in, because 0 would mean that nothing failed.
void noteOutputError()
{
    if (!g_outputError)
        g_outputError = errno ? errno : EIO;
}
} // namespace

// Returns nothing to the caller: a failure is noted here and becomes an exit status in finished().
void cCommandLine::printBytes(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // Output for programs keeps its bytes: LF stays LF, as on Linux.
    static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
    Q_UNUSED(binary)
#endif
    errno = 0;
    // Flushing after each write brings a full disk or a closed pipe to light while errno still
    // tells the reason. An empty array writes 0 of 0 bytes and is no error.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        noteOutputError();
}

int cCommandLine::finished(int code)
{
    // A result that did not reach its reader (a full disk, a closed pipe) is
    // a failure, whatever the command made of it.
    errno = 0;
    // Catches output that did not come through printBytes() too: the flush pushes out what is
    // still buffered, and ferror() remembers an earlier failure on the stream.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        noteOutputError();
    if (!g_outputError)
        return code;
    // Standard error is a separate stream, so the message can still arrive when standard output is
    // broken.
    error(tr("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(g_outputError))));
    // Only a success is changed: 0 becomes 1, while a failure or a usage error keeps its own code.
    return code == Success ? Failure : code;
}
