#include "ccommandline.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The editor always speaks Russian, and the texts an import stores in a
    // route (the base texts) must be the ones the editor would store.
    QTranslator translator;
    translator.load(QStringLiteral(":/tr/stcr.qm"));
    app.installTranslator(&translator);
    return cCommandLine::run(app.arguments().mid(1));
}
