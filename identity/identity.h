/*
 * Holds the program's names, version and build time as compile-time constants; the build must
 * define the four STCR_VERSION macros.
 */
#pragma once

#include <QString>

// The program's identity, compiled in.
namespace identity {

constexpr const char *kOrganization = "Velmora";
constexpr const char *kApplication = "Stopcaster";
constexpr int kVersionMajor = STCR_VERSION_MAJOR;
constexpr int kVersionMinor = STCR_VERSION_MINOR;
constexpr int kVersionPatch = STCR_VERSION_PATCH;
constexpr int kVersionBuild = STCR_VERSION_BUILD;
// Each source file gets the date of its own compilation, so files compiled separately can differ.
constexpr const char *kBuildDate = __DATE__;
constexpr const char *kBuildTime = __TIME__;

inline QString versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QString::number(kVersionMajor), QString::number(kVersionMinor), QString::number(kVersionPatch),
            QString::number(kVersionBuild));
}

} // namespace identity
