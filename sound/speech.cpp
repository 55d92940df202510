/*
 * Turns text into WAV bytes in memory by driving espeak-ng's process-wide engine, and keeps the
 * chosen voice in the application's settings. Functions that touch the engine take g_lock and run
 * start(), which initializes it once; speaking and checking then go through setVoice(). During
 * synthesize() the engine hands its samples to collect(), and they end up behind a header that
 * carries a marker chunk. isSpokenDraft() looks for that chunk at fixed offsets, so the header's
 * layout and that check must change together.
 */
#include "speech.h"

#include "devicewav.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QtEndian>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <vector>

namespace speech {

namespace {

const QString kGroup = QStringLiteral("Speech");
const QString kVoiceKey = QStringLiteral("Voice");
const QString kRateKey = QStringLiteral("Rate");
const QString kPitchKey = QStringLiteral("Pitch");

// The text of the mark in the files this program speaks, in an INFO list's
// software entry.
const QByteArray kMark = QByteArrayLiteral("Stopcaster speech");

// Guards the engine and the three variables below. It is not recursive: start() and setVoice()
// rely on their caller holding it and must not lock it themselves.
QMutex g_lock;

bool g_started = false;
// Once set, it keeps start() from trying again, so a failed start lasts until the process ends.
QString g_startError;
// Points at a local vector of synthesize() while that runs and is null otherwise, when collect()
// drops what it gets.
std::vector<short> *g_samples = nullptr;

QString statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// espeak-ng calls this with each block of samples, and with a null pointer at the end. Returning 0
// lets the synthesis go on; 1 would stop it.
int collect(short *samples, int count, espeak_EVENT *)
{
    if (samples && count > 0 && g_samples)
        g_samples->insert(g_samples->end(), samples, samples + count);
    return 0;
}

#ifdef Q_OS_WIN
// On Windows espeak-ng's data is the espeak-ng-data folder beside the
// program, unless ESPEAK_DATA_PATH names another. espeak-ng opens it with the
// C library's narrow calls, in the ANSI code page and within 230 bytes: a
// folder whose name does not fit is given by its short (8.3) name.
QByteArray dataParent()
{
    if (qEnvironmentVariableIsSet("ESPEAK_DATA_PATH"))
        return QByteArray();
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // Characters that the code page lacks are lost in toLocal8Bit(), so only a name that survives
    // the way back is usable. At most 199 bytes plus "/espeak-ng-data" make 214, within the 230.
    const QByteArray narrow = folder.toLocal8Bit();
    if (QString::fromLocal8Bit(narrow) == folder && narrow.size() < 200)
        return narrow;
    std::vector<wchar_t> shortName(32768);
    // A result of 0 is a failure, and one not below the buffer's size is the room needed rather
    // than a length; both fall back to the narrow name.
    const DWORD length = GetShortPathNameW(
        reinterpret_cast<const wchar_t *>(folder.utf16()), shortName.data(), DWORD(shortName.size()));
    return length > 0 && length < shortName.size() ? QString::fromWCharArray(shortName.data(), int(length)).toLocal8Bit()
                                                  : narrow;
}
#else
// Where Debian installs it, or ESPEAK_DATA_PATH.
QByteArray dataParent()
{
    return QByteArray();
}
#endif

// Starts espeak-ng once for the process; g_lock is held.
bool start(QString *error)
{
    if (!g_started && g_startError.isEmpty()) {
        const QByteArray parent = dataParent();
        espeak_ng_InitializePath(parent.isEmpty() ? nullptr : parent.constData());
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        // In synchronous mode the synthesis runs within the call that asks for it, which is what
        // lets synthesize() collect into a local vector.
        if (status == ENS_OK)
            status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status == ENS_OK) {
            espeak_SetSynthCallback(collect);
            g_started = true;
        } else {
            g_startError = QCoreApplication::translate("speech", "espeak-ng could not start, its data is missing: %1")
                               .arg(statusText(status));
        }
    }
    if (!g_started && error)
        *error = g_startError;
    return g_started;
}

// Chooses the voice and its rate and pitch; g_lock is held.
bool setVoice(const cVoice &voice, QString *error)
{
    const espeak_ng_STATUS status = espeak_ng_SetVoiceByName(voice.name.toUtf8().constData());
    if (status != ENS_OK) {
        *error = status == ENS_VOICE_NOT_FOUND
            ? QCoreApplication::translate("speech", "espeak-ng has no voice \"%1\"").arg(voice.name)
            : statusText(status);
        return false;
    }
    // The engine keeps the previous call's values, so both are set every time. The final 0 makes
    // them absolute rather than relative.
    espeak_ng_SetParameter(espeakRATE, qBound(kMinimumRate, voice.rate, kMaximumRate), 0);
    espeak_ng_SetParameter(espeakPITCH, qBound(0, voice.pitch, 100), 0);
    return true;
}

// A value out of range gives the fallback, not the nearest bound: a stored rate of 500 becomes the
// default rate, not 450.
int settingInRange(const QSettings &settings, const QString &key, int low, int high, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

cVoice defaultVoice()
{
    return { QStringLiteral("ru"), espeakRATE_NORMAL, 50 };
}

cVoice storedVoice()
{
    const cVoice fallback = defaultVoice();
    QSettings settings;
    settings.beginGroup(kGroup);
    cVoice voice;
    voice.name = settings.value(kVoiceKey, fallback.name).toString().trimmed();
    if (voice.name.isEmpty())
        voice.name = fallback.name;
    voice.rate = settingInRange(settings, kRateKey, kMinimumRate, kMaximumRate, fallback.rate);
    voice.pitch = settingInRange(settings, kPitchKey, 0, 100, fallback.pitch);
    return voice;
}

void storeVoice(const cVoice &voice)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kVoiceKey, voice.name);
    settings.setValue(kRateKey, voice.rate);
    settings.setValue(kPitchKey, voice.pitch);
    settings.endGroup();
    settings.sync();
}

QList<cVoiceInfo> voices(QString *error)
{
    QMutexLocker lock(&g_lock);
    QList<cVoiceInfo> list;
    if (!start(error))
        return list;
    for (const espeak_VOICE **voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
        // The languages are a list of a priority byte and a name each; the
        // first names the voice.
        const char *languages = (*voice)->languages;
        if (!languages || !languages[0])
            continue;
        // The bytes 5, 'r', 'u', 0 give "ru": the priority byte is skipped and the conversion
        // stops at the zero, leaving out further languages.
        list.append({ QString::fromUtf8(languages + 1), QString::fromUtf8((*voice)->name) });
    }
    std::sort(list.begin(), list.end(), [](const cVoiceInfo &a, const cVoiceInfo &b) { return a.name < b.name; });
    return list;
}

bool checkVoice(const cVoice &voice, QString *error)
{
    QMutexLocker lock(&g_lock);
    return start(error) && setVoice(voice, error);
}

bool synthesize(const QString &text, const cVoice &voice, QByteArray *wav, QString *error)
{
    QMutexLocker lock(&g_lock);
    if (!start(error) || !setVoice(voice, error))
        return false;
    std::vector<short> samples;
    g_samples = &samples;
    const QByteArray utf8 = text.toUtf8();
    // The size counts the terminating zero, which constData() provides.
    espeak_ng_STATUS status = espeak_ng_Synthesize(
        utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    if (status == ENS_OK)
        status = espeak_ng_Synchronize();
    // Cleared before any return below, since the vector goes away with this call.
    g_samples = nullptr;
    if (status != ENS_OK) {
        *error = statusText(status);
        return false;
    }
    if (samples.empty()) {
        *error = QCoreApplication::translate("speech", "espeak-ng said nothing for \"%1\"").arg(text);
        return false;
    }
    // The text is 17 characters and a zero, so the ISFT body is 18 bytes and needs no padding.
    const QByteArray mark
        = devicewav::chunk("LIST", QByteArrayLiteral("INFO") + devicewav::chunk("ISFT", kMark + '\0'));
    const quint32 bytes = quint32(samples.size() * sizeof(short));
    *wav = devicewav::pcmHeader(quint32(espeak_ng_GetSampleRate()), 1, bytes, mark);
    for (const short sample : samples) {
        char le[2];
        // WAV samples are little-endian whatever the byte order of the machine.
        qToLittleEndian(qint16(sample), le);
        wav->append(le, 2);
    }
    return true;
}

bool isSpokenDraft(const QString &path)
{
    QFile file(path);
    QString error;
    if (!storage::openRegular(file, &error))
        return false;
    // The mark comes right after the format chunk.
    const QByteArray head = file.read(devicewav::kHeaderSize + 64);
    // 12 bytes of RIFF header and 24 of format chunk put "LIST" at 36, its body at 44 and, after
    // the entry's size at 52, the text at 56. Comparing the zero as well keeps a longer software
    // name with the same beginning from matching.
    return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE" && head.mid(36, 4) == "LIST"
        && head.mid(44, 8) == "INFOISFT" && head.mid(56, kMark.size() + 1) == kMark + '\0';
}

} // namespace speech
