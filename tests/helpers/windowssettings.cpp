// Windows keeps no settings of a program without an organization name (the
// registry key is named after it), while Linux files them under "Unknown
// Organization": every test program on Windows gets the program's own
// organization, so that the settings it writes are read back as on Linux.
#include <QCoreApplication>

namespace {

void nameTheOrganization()
{
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(nameTheOrganization)
