// A command caught with its write under way: starts writing the file named
// by its argument, says "writing" on its output once the temporary file is
// there, and waits. An interrupt (SIGINT, or Ctrl+C on Windows) must then end
// it with the file as it was and nothing written beside it.
#include "interrupt.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    commands::endPromptlyOnSignals();
    storage::cOutput output(app.arguments().at(1));
    if (!output.open() || !output.write("half of the new"))
        return 1;
    std::puts("writing");
    std::fflush(stdout);
    return app.exec();
}
