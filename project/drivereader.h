#pragma once

#include "drive.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class QFile;
class QIODevice;

// Drives from files: GPX 1.0 and 1.1 tracks and routes, and NMEA 0183 logs
// as receivers record them. Both are read as streams, fix by fix, so a file
// of any length takes the same memory; each fix goes to a sink as it is read.
//
// GPX: the track points of every track and segment in order, with their
// `time` (and GPX 1.0's `speed` and `course`); route points, and track
// points without a time, move at the constant speed given. Elevation and
// extensions are ignored. The XML reader reads no external entities.
//
// NMEA: `RMC` sentences (time, status, position, speed in knots, course) of
// any talker, `GGA` (time, position, quality) for the moments without an
// `RMC`; checksums are checked where given. Invalid fixes (status `V`,
// quality 0) and broken lines are skipped and counted; a time of day
// smaller than the last by more than half a day begins the next day.
class cDriveReader
{
    Q_DECLARE_TR_FUNCTIONS(cDriveReader)

public:
    using Sink = std::function<void(const cFix &)>;
    // The bytes read so far of `total`; false cancels the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    struct Summary
    {
        bool ok = false;
        bool cancelled = false;
        // What went wrong, naming the file and, where there is one, the line.
        QString error;
        qint64 fixes = 0;
        // Fixes the receiver marked invalid.
        qint64 invalid = 0;
        // Lines or points that could not be used: broken sentences, bad
        // checksums, times that do not move on.
        qint64 broken = 0;
        qint64 skipped() const { return invalid + broken; }
    };

    // `speed` in m/s is the speed of points without a time; 0 for none, and
    // then such a point is an error.
    static Summary read(const QString &path, double speed, const Sink &sink, const Progress &progress = {});
    static Summary readGpx(
        QIODevice &device, const QString &name, double speed, const Sink &sink, const Progress &progress = {});
    static Summary readNmea(QIODevice &device, const QString &name, const Sink &sink, const Progress &progress = {});
    // The same from a file, read in blocks of `blockBytes` by up to
    // `threads` threads beside the calling one (-1: one per core, at most
    // kNmeaThreads; 0: the calling thread alone). The sink is called on the
    // calling thread, fix by fix in the file's order, as by readNmea().
    static Summary readNmeaFile(QFile &file, const QString &name, const Sink &sink, const Progress &progress = {},
        int threads = -1, qint64 blockBytes = 0);
    static constexpr unsigned kNmeaThreads = 8;
    static constexpr qint64 kNmeaBlockBytes = 256 << 10;

    // "FILE, line N: MESSAGE", or without a line when it is 0.
    static QString placed(const QString &name, qint64 line, const QString &message);
};
