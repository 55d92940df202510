#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A small transit feed that shows what a reader can get wrong, and ways to
// store a feed for the code under test.
namespace gtfstest {

using cFeedFiles = QMap<QString, QByteArray>;

// Four routes: R1 with both directions, each with a short-turn trip that
// must not win (in direction 1 it ties and is run first, so the longer
// sequence wins by length); R2 without direction_id, whose two most common
// loops become its branches; R3 with one direction only; R4 without trips.
// Routes and stops have quoted names with commas, doubled quotes, Cyrillic
// and a line break; routes.txt has a byte-order mark and CR LF lines, every
// file its columns in an unusual order and a column the reader does not know.
cFeedFiles sampleFeed();

// The sample feed with R4 given R3's short name, 15, and a trip of two stops
// in direction 1, the way back of R3's trip in direction 0: two routes of
// one short name that run one direction each, as feeds make "there" and
// "back" two routes.
cFeedFiles joinableFeed();

// `files` with the first `from` in file `name` replaced by `to`, or the file
// left out when `to` is null.
cFeedFiles changed(cFeedFiles files, const QString &name, const QByteArray &from, const QByteArray &to);

// Writes the files as a deflated zip archive; false on any error.
bool writeZip(const QString &path, const cFeedFiles &files);
// Writes the files into a folder, which is created.
bool writeFolder(const QString &path, const cFeedFiles &files);

} // namespace gtfstest
