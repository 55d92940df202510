#pragma once

#include <QByteArray>
#include <QString>

// The program's audio layer: sound files decoded by libsndfile, played through
// PortAudio. The player is its only caller.
//
// An output is opened per thread: each thread that plays opens its own, and
// the streams it creates stop when it closes it. Stream handles are valid on
// every thread. Every call sets the calling thread's last error code, Ok on
// success.
namespace audio {

enum Error : int {
    Ok = 0,
    ErrorInit = 1, // the audio system could not start, or no output is open on this thread
    ErrorDevice = 2, // no output device with that number
    ErrorAlready = 3, // this thread has an output open already
    ErrorFileOpen = 4, // the file cannot be read
    ErrorFileFormat = 5, // the file is not a sound file that can be decoded
    ErrorHandle = 6, // no stream with that handle
    ErrorOutputFormat = 7, // the device takes none of the rates and channel counts tried
    ErrorStart = 8, // the device refused to open or start the stream
    ErrorMemory = 9,
};

// The layer's version, as major << 24 | minor << 16 | patch << 8 | build.
quint32 version();

// The last error code of the calling thread.
int errorCode();

// Opens the output device with that number (-1: the system's default output)
// for the calling thread at the given rate in Hz.
bool openOutput(int device, quint32 rate);

// A file's name as the calls below take it: in the file system's 8-bit
// encoding, and in UTF-8 on Windows, whose ANSI code page cannot hold every
// name; the layer opens it there by its wide-character form.
QByteArray encodeFileName(const QString &fileName);

// Whether the file is a regular one that libsndfile decodes, with at least
// one channel at a rate.
bool readsAsSound(const char *fileName);

// Opens a stream that plays the whole file, named as encodeFileName() gives
// it, on the calling thread's output. The sound keeps its pitch and length
// whatever its rate and channel count. Returns 0 on failure.
quint32 createFileStream(const char *fileName);

bool start(quint32 stream);

// True while the stream plays; false once its last sample was played, before it
// was started, and for an unknown handle.
bool isActive(quint32 stream);

// Stops the stream at once if it still plays and releases it.
bool freeStream(quint32 stream);

// Closes the calling thread's output, with the streams still open on it.
bool closeOutput();

} // namespace audio
