#pragma once

#include "records.h"
#include "textencoding.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUuid>

// One thing in a project that would make the device misbehave, or that
// probably is not what the user meant, and the place where it is.
struct cFinding
{
    enum class Severity { Error, Warning };
    enum class Branch { None, Direct, Reverse };

    Severity severity = Severity::Error;
    // A short stable identifier of the kind of finding, such as "sound-missing".
    QString code;
    // The route's position in the project and its identifier; routes may
    // share an identifier, so the position tells them apart.
    int routeIndex = -1;
    QUuid routeId;
    QString routeName;
    // The branch, and the stop's position in it, when the finding is about one.
    Branch branch = Branch::None;
    int stopIndex = -1;
    QUuid stopId;
    QString stopName;
    // Translated.
    QString message;

    bool isError() const { return severity == Severity::Error; }
    // "error" or "warning"; "direct", "reverse" or empty: the same words in
    // every language, for scripts that read findings.
    QString severityName() const;
    QString branchName() const;
};

// Checks routes before they go to the device, by the rules of the export that
// would write them.
class cValidator
{
    Q_DECLARE_TR_FUNCTIONS(cValidator)

public:
    // The findings about the routes at `routes` (indexes into the project's
    // route list, each once, in the order in which they would be exported),
    // route by route, each route's own findings before its stops' in branch
    // order. Routes that would be exported together are checked against each
    // other; identifiers against the whole project.
    // Texts are checked against the device encoding of the settings.
    static QList<cFinding> check(const cProject &project, const QList<int> &routes);
    static QList<cFinding> check(const cProject &project, const QList<int> &routes, textencoding::Encoding encoding);
    // The findings about every route of the project.
    static QList<cFinding> check(const cProject &project);

    static bool hasErrors(const QList<cFinding> &findings);

    // Zones of consecutive stops further apart than this are reported.
    static constexpr double kFarApartMetres = 50000;
};
