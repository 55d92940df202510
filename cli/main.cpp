#include "ccommandline.h"
#include "identity.h"
#include "interrupt.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // The editor's settings, such as the number of conversions at once.
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::kApplication));
    QCoreApplication app(argc, argv);
    // The editor always speaks Russian, and the texts an import stores in a
    // route (the base texts) must be the ones the editor would store.
    QTranslator translator;
    translator.load(QStringLiteral(":/tr/stcr.qm"));
    app.installTranslator(&translator);
    commands::endPromptlyOnSignals();
    return cCommandLine::run(app.arguments().mid(1));
}
