#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

// The command table of stopcaster-cli and what its commands share: argument
// parsing, messages and exit codes. A command is one entry of commands()
// plus the function it runs.
class cCommandLine
{
    Q_DECLARE_TR_FUNCTIONS(cCommandLine)

public:
    enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

    // What a command was given: its positional arguments and option values.
    // An option given more than once keeps every value; value() is the last.
    struct cArguments
    {
        QStringList positional;
        QMultiHash<QString, QString> options;
        QStringList all(const QString &option) const;
    };

    struct cCommand
    {
        QString name;
        // The arguments as the help shows them, for example "PROJECT.stcr ROUTE".
        QString synopsis;
        QString summary;
        int positionalCount;
        // Options that take a value; those in `required` must be given.
        QStringList options;
        QStringList required;
        std::function<int(const cArguments &)> run;
        // Options that take no value; given, they hold an empty one.
        QStringList flags = {};
    };

    static const QList<cCommand> &commands();

    // Runs the command that `arguments` (without the program name) names.
    static int run(const QStringList &given);

    // Messages go to standard error, results to standard output, both in the
    // local 8-bit encoding unless the bytes are given.
    static void error(const QString &message);
    static void print(const QString &text);
    static void printBytes(const QByteArray &bytes);
    // `text` for one line of output: its control characters (a line break,
    // a tab, the escape that starts a terminal's commands) written as \n, \t
    // and \xHH, so that a name from a file can neither break "one finding a
    // line" nor act on the terminal.
    static QString oneLine(const QString &text);

private:
    // What the commands that write device scripts say about --encoding.
    static QString encodingHelp();
    // `code`, or a failure when standard output could not be written.
    static int finished(int code);
    static QString help();
    static QString usage(const cCommand &command);
    static int usageError(const QString &message, const cCommand *command);
    static bool parse(const cCommand &command, const QStringList &arguments, cArguments &parsed, QString &problem);
};
