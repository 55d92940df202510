#pragma once

#include "drivereader.h"

#include <QCoreApplication>

// A drive made up along a branch: straight lines through the centres of its
// placed stops in branch order at a constant speed, a fix every `period`
// seconds, waiting `dwell` seconds at each centre, with the receiver's
// position off by a normally distributed error of `noise` metres (standard
// deviation) in each direction. The same seed gives the same drive.
// Each fix carries the speed and the course along the line, as a receiver
// reports them; while waiting its speed is 0 and it has no course.
struct cDriveSimulation
{
    Q_DECLARE_TR_FUNCTIONS(cDriveSimulation)

public:
    double speedKmh = 30;
    double period = 1;
    double dwell = 0;
    double noise = 0;
    quint32 seed = 1;

    // False, with the reason in `error`, for settings out of range or a
    // branch with fewer than two placed stops.
    bool run(const QList<cStop> &stops, const cDriveReader::Sink &sink, QString *error) const;
};
