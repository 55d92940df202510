#include "startup.h"

#include "identity.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTranslator>

namespace startup {

void setIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::kApplication));
}

void setLook(QApplication &app)
{
    // Parts that identify the program to others (the tile requests) read it here.
    QCoreApplication::setApplicationVersion(identity::versionText());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/bus.ico")));

    // A missing style sheet leaves the program unstyled, without a message.
    QFile css(QStringLiteral(":/css/stcr.css"));
    if (css.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray bytes = css.readAll();
        const int nul = bytes.indexOf('\0');
        app.setStyleSheet(QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)));
        css.close();
    }
}

QList<QTranslator *> installTranslators(QApplication &app)
{
    // The interface is always Russian; a catalogue that fails to load leaves
    // its texts in English.
    auto *qtTranslator = new QTranslator;
    qtTranslator->load(QStringLiteral(":/tr/qt_ru.qm"));
    auto *appTranslator = new QTranslator;
    appTranslator->load(QStringLiteral(":/tr/stcr.qm"));
    app.installTranslator(qtTranslator);
    app.installTranslator(appTranslator);
    return {qtTranslator, appTranslator};
}

QString projectFileArgument(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).startsWith(QLatin1String("/sound:")))
            return arguments.at(i);
    }
    return QString();
}

} // namespace startup
