#include "audio.h"

#include <QFile>

#include <portaudio.h>
#include <samplerate.h>
#ifdef _WIN32
// For sf_wchar_open: names with letters outside the ANSI code page.
#include <QString>
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {
namespace {

constexpr quint32 kVersion = 0x01000000;

// Frames decoded at a time; the stream callback never allocates beyond this.
constexpr long kChunkFrames = 1024;

struct Output
{
    bool open = false;
    int id = 0;
    PaDeviceIndex device = paNoDevice;
    double rate = 0;
};

thread_local int t_error = Ok;
thread_local Output t_output;

// PortAudio may not be entered from two threads at once (its stream callbacks
// aside), and the two editor pages play on threads of their own.
std::mutex g_lock;
int g_nextOutputId = 1;
quint32 g_nextHandle = 1;

bool setError(int code)
{
    t_error = code;
    return code == Ok;
}

// One file being played: decoded in the stream callback, chunk by chunk, mixed
// to the device's channel count and resampled to the device's rate.
class cStream
{
public:
    cStream(const cStream &) = delete;
    cStream &operator=(const cStream &) = delete;
    ~cStream();

    static std::unique_ptr<cStream> open(const char *fileName, const Output &output, int *error);

    int outputId() const { return m_outputId; }
    PaStream *paStream() const { return m_pa; }

private:
    cStream() = default;

    bool chooseFormat(const Output &output, PaStreamParameters *params, double *rate) const;
    int render(short *out, unsigned long frames);
    long readMixed(float *dst, long frames);
    long readFrames(float *dst, long frames);

    static int paCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
        PaStreamCallbackFlags, void *self);
    static long srcInput(void *self, float **data);

    SNDFILE *m_file = nullptr;
    SRC_STATE *m_src = nullptr;
    PaStream *m_pa = nullptr;
    int m_outputId = 0;
    int m_fileChannels = 0;
    double m_fileRate = 0;
    int m_channels = 0;
    double m_ratio = 1.0;
    std::vector<float> m_fileBuf;
    std::vector<float> m_mixBuf;
    std::vector<float> m_outBuf;
};

std::map<quint32, std::unique_ptr<cStream>> g_streams;

cStream::~cStream()
{
    // Closing a stream that still plays drops what is queued for the device.
    if (m_pa)
        Pa_CloseStream(m_pa);
    if (m_src)
        src_delete(m_src);
    if (m_file)
        sf_close(m_file);
}

// Opens only a regular file. Opening a FIFO waits for a writer, and a device
// may never end; either would hold the layer's lock for good, so that every
// player and the program's exit would hang.
SNDFILE *openRegularFile(const char *fileName, SF_INFO *info, int *error)
{
#ifdef _WIN32
    // The name is UTF-8 here (see cPlayer), opened by its wide form.
    const std::wstring wide = QString::fromUtf8(fileName).toStdWString();
    struct _stat64 st
    {
    };
    if (_wstat64(wide.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG) {
        *error = ErrorFileOpen;
        return nullptr;
    }
    SNDFILE *file = sf_wchar_open(wide.c_str(), SFM_READ, info);
#else
    // Not blocking while it opens, so that a FIFO opens at once and is then
    // told apart by its type; the reads after it block as usual.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrorFileOpen;
        return nullptr;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        *error = ErrorFileOpen;
        return nullptr;
    }
    // The descriptor is the file's from here on, closed with it or when the
    // opening fails.
    SNDFILE *file = sf_open_fd(fd, SFM_READ, info, SF_TRUE);
#endif
    if (!file)
        *error = sf_error(nullptr) == SF_ERR_SYSTEM ? ErrorFileOpen : ErrorFileFormat;
    return file;
}

std::unique_ptr<cStream> cStream::open(const char *fileName, const Output &output, int *error)
{
    std::unique_ptr<cStream> s(new cStream);
    SF_INFO info {};
    s->m_file = openRegularFile(fileName, &info, error);
    if (!s->m_file)
        return nullptr;
    if (info.channels < 1 || info.samplerate < 1) {
        *error = ErrorFileFormat;
        return nullptr;
    }
    s->m_fileChannels = info.channels;
    s->m_fileRate = info.samplerate;
    s->m_outputId = output.id;

    PaStreamParameters params {};
    double rate = 0;
    if (!s->chooseFormat(output, &params, &rate)) {
        *error = ErrorOutputFormat;
        return nullptr;
    }
    s->m_channels = params.channelCount;
    s->m_fileBuf.resize(size_t(kChunkFrames) * s->m_fileChannels);
    s->m_mixBuf.resize(size_t(kChunkFrames) * s->m_channels);
    s->m_outBuf.resize(size_t(kChunkFrames) * s->m_channels);

    if (rate != s->m_fileRate) {
        int srcError = 0;
        s->m_ratio = rate / s->m_fileRate;
        s->m_src = src_callback_new(&cStream::srcInput, SRC_SINC_FASTEST, s->m_channels, &srcError, s.get());
        if (!s->m_src) {
            *error = ErrorMemory;
            return nullptr;
        }
    }

    const PaError paError = Pa_OpenStream(
        &s->m_pa, nullptr, &params, rate, paFramesPerBufferUnspecified, paNoFlag, &cStream::paCallback, s.get());
    if (paError != paNoError) {
        s->m_pa = nullptr;
        *error = ErrorStart;
        return nullptr;
    }
    return s;
}

// The output's rate first, then the device's own; at each the file's channel
// count, then stereo, then mono, the file mixed down or copied to fit.
bool cStream::chooseFormat(const Output &output, PaStreamParameters *params, double *rate) const
{
    const PaDeviceInfo *device = Pa_GetDeviceInfo(output.device);
    if (!device)
        return false;
    for (const double candidateRate : { output.rate, device->defaultSampleRate }) {
        if (candidateRate != m_fileRate && !src_is_valid_ratio(candidateRate / m_fileRate))
            continue;
        for (const int channels : { m_fileChannels, 2, 1 }) {
            if (channels > device->maxOutputChannels)
                continue;
            *params
                = PaStreamParameters { output.device, channels, paInt16, device->defaultHighOutputLatency, nullptr };
            if (Pa_IsFormatSupported(nullptr, params, candidateRate) == paFormatIsSupported) {
                *rate = candidateRate;
                return true;
            }
        }
    }
    return false;
}

int cStream::paCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
    PaStreamCallbackFlags, void *self)
{
    return static_cast<cStream *>(self)->render(static_cast<short *>(output), frames);
}

long cStream::srcInput(void *self, float **data)
{
    auto *s = static_cast<cStream *>(self);
    *data = s->m_mixBuf.data();
    return s->readMixed(s->m_mixBuf.data(), kChunkFrames);
}

int cStream::render(short *out, unsigned long frames)
{
    const size_t samples = size_t(frames) * m_channels;
    if (m_outBuf.size() < samples)
        m_outBuf.resize(samples);
    long got = m_src ? src_callback_read(m_src, m_ratio, long(frames), m_outBuf.data())
                     : readFrames(m_outBuf.data(), long(frames));
    got = std::max(got, 0L);
    src_float_to_short_array(m_outBuf.data(), out, int(got * m_channels));
    std::fill(out + got * m_channels, out + samples, short(0));
    return got < long(frames) ? paComplete : paContinue;
}

long cStream::readFrames(float *dst, long frames)
{
    long filled = 0;
    while (filled < frames) {
        const long got = readMixed(dst + filled * m_channels, std::min(kChunkFrames, frames - filled));
        if (got <= 0)
            break;
        filled += got;
    }
    return filled;
}

long cStream::readMixed(float *dst, long frames)
{
    if (m_fileChannels == m_channels)
        return long(sf_readf_float(m_file, dst, frames));
    const long got = long(sf_readf_float(m_file, m_fileBuf.data(), frames));
    for (long f = 0; f < got; ++f) {
        const float *in = m_fileBuf.data() + f * m_fileChannels;
        float sum = 0;
        for (int c = 0; c < m_fileChannels; ++c)
            sum += in[c];
        std::fill(dst + f * m_channels, dst + (f + 1) * m_channels, sum / m_fileChannels);
    }
    return got;
}

cStream *findStream(quint32 handle)
{
    const auto it = g_streams.find(handle);
    return it == g_streams.end() ? nullptr : it->second.get();
}

} // namespace

QByteArray encodeFileName(const QString &fileName)
{
#ifdef _WIN32
    return fileName.toUtf8();
#else
    return QFile::encodeName(fileName);
#endif
}

bool readsAsSound(const char *fileName)
{
    SF_INFO info {};
    int error = Ok;
    SNDFILE *file = openRegularFile(fileName, &info, &error);
    if (!file)
        return false;
    sf_close(file);
    return info.channels > 0 && info.samplerate > 0;
}

quint32 version()
{
    return kVersion;
}

int errorCode()
{
    return t_error;
}

bool openOutput(int device, quint32 rate)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (t_output.open)
        return setError(ErrorAlready);
    if (rate == 0)
        return setError(ErrorOutputFormat);
    if (Pa_Initialize() != paNoError)
        return setError(ErrorInit);
    const PaDeviceIndex index = device == -1 ? Pa_GetDefaultOutputDevice() : PaDeviceIndex(device);
    const PaDeviceInfo *info = index >= 0 && index < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(index) : nullptr;
    if (!info || info->maxOutputChannels < 1) {
        Pa_Terminate();
        return setError(ErrorDevice);
    }
    t_output = Output { true, g_nextOutputId++, index, double(rate) };
    return setError(Ok);
}

quint32 createFileStream(const char *fileName)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!t_output.open) {
        setError(ErrorInit);
        return 0;
    }
    int error = Ok;
    std::unique_ptr<cStream> stream = cStream::open(fileName ? fileName : "", t_output, &error);
    if (!stream) {
        setError(error);
        return 0;
    }
    quint32 handle = g_nextHandle++;
    while (handle == 0 || g_streams.count(handle))
        handle = g_nextHandle++;
    g_streams.emplace(handle, std::move(stream));
    setError(Ok);
    return handle;
}

bool start(quint32 stream)
{
    std::lock_guard<std::mutex> lock(g_lock);
    cStream *s = findStream(stream);
    if (!s)
        return setError(ErrorHandle);
    return setError(Pa_StartStream(s->paStream()) == paNoError ? Ok : ErrorStart);
}

bool isActive(quint32 stream)
{
    std::lock_guard<std::mutex> lock(g_lock);
    cStream *s = findStream(stream);
    if (!s)
        return setError(ErrorHandle);
    setError(Ok);
    return Pa_IsStreamActive(s->paStream()) == 1;
}

bool freeStream(quint32 stream)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_streams.erase(stream))
        return setError(ErrorHandle);
    return setError(Ok);
}

bool closeOutput()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!t_output.open)
        return setError(ErrorInit);
    for (auto it = g_streams.begin(); it != g_streams.end();) {
        if (it->second->outputId() == t_output.id)
            it = g_streams.erase(it);
        else
            ++it;
    }
    Pa_Terminate();
    t_output = Output {};
    return setError(Ok);
}

} // namespace audio
