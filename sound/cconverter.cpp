#include "cconverter.h"

#include "devicewav.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

// ffmpeg's message for a source it cannot read as sound.
const char kInvalidDataMarker[] = "Invalid data found when processing input";
const int kInvalidDataCode = 666;

#ifdef Q_OS_WIN
const char kFfmpegName[] = "ffmpeg.exe";
#else
const char kFfmpegName[] = "ffmpeg";
#endif

QString latin1UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// ffmpeg reads a name that begins with "-" as an option and one that begins
// with "proto:" as a network or pipe address; the "file:" protocol makes it
// read and write only the local file of that absolute name.
QString localFileArgument(const QString &path)
{
    return QStringLiteral("file:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

cConverter::cConverter(QObject *parent)
    : QThread(parent)
{
}

cConverter::~cConverter()
{
    // Stopping ffmpeg ends the run at once, so the thread is waited for
    // rather than terminated in the middle of a file.
    cancel();
    wait();
}

void cConverter::setOutputDir(const QString &dir)
{
    QMutexLocker lock(&m_outputDirMutex);
    m_outputDir = dir;
}

void cConverter::setFileNameType(fileNameType type)
{
    QMutexLocker lock(&m_fileNameTypeMutex);
    m_fileNameType = type;
}

void cConverter::setFileSaveType(fileSaveType type)
{
    QMutexLocker lock(&m_fileSaveTypeMutex);
    m_fileSaveType = type;
}

QString cConverter::outputDir()
{
    QMutexLocker lock(&m_outputDirMutex);
    return m_outputDir;
}

void cConverter::convertFiles(const QStringList &files)
{
    if (isRunning())
        return;
    QMutexLocker lock(&m_queueMutex);
    m_queue.append(files);
    m_cancel = false;
    start(QThread::InheritPriority);
}

void cConverter::cancel()
{
    m_cancel = true;
}

QString cConverter::outputFileName(const QString &source, fileNameType type)
{
    const QString name = QFileInfo(source).fileName();
    if (type == AppendExtension)
        return name + QStringLiteral(".wav");
    static const QRegularExpression extension(QStringLiteral("\\.[a-zA-Z0-9]+$"));
    return QString(name).replace(extension, QStringLiteral(".wav"));
}

QString cConverter::findFfmpeg(const QString &ownFolder)
{
    const QString own = QStandardPaths::findExecutable(QString::fromLatin1(kFfmpegName), {ownFolder});
    if (!own.isEmpty())
        return own;
    return QStandardPaths::findExecutable(QString::fromLatin1(kFfmpegName));
}

void cConverter::run()
{
    QStringList files;
    {
        QMutexLocker lock(&m_queueMutex);
        files = m_queue;
        m_queue.clear();
    }
    files.removeAll(QString());

    bool success = true;
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        if (m_cancel) {
            emit fileProcessed(path, false);
            success = false;
            continue;
        }
        emit fileStarted(path, i + 1, files.size());
        const bool result = convertOne(path);
        emit fileProcessed(path, result);
        success = success && result;
    }
    if (m_cancel)
        qDebug() << "Conversion cancelled";
    emit convertFinished(success);
}

bool cConverter::convertOne(const QString &path)
{
    qDebug() << "Processing file:" << path;

    qint32 saveType, nameType;
    {
        QMutexLocker lock(&m_fileSaveTypeMutex);
        saveType = m_fileSaveType;
    }
    {
        QMutexLocker lock(&m_fileNameTypeMutex);
        nameType = m_fileNameType;
    }
    if (saveType != Overwrite && saveType != KeepExisting) {
        qDebug() << "Bad fileSaveType";
        return false;
    }
    if (nameType != ReplaceExtension && nameType != AppendExtension) {
        qDebug() << "Bad fileNameType";
        return false;
    }

    const QDir dir(outputDir());
    const QString outPath = dir.absoluteFilePath(outputFileName(path, fileNameType(nameType)));
    qDebug() << "Out filename:" << outPath;

    QString readFrom = outPath;
    QString tempPath;
    if (saveType == Overwrite || !QFileInfo::exists(outPath)) {
        // ffmpeg writes beside the output under a name of its own, so a
        // failed conversion never leaves a file that could pass for
        // converted, nor spoils the output of an earlier export. The name
        // keeps the output's extension, from which ffmpeg picks the format.
        tempPath = dir.absoluteFilePath(QStringLiteral(".stcr-%1-%2")
                                            .arg(QUuid::createUuid().toString(QUuid::Id128), QFileInfo(outPath).fileName()));
        const QStringList args = {QStringLiteral("-nostdin"),
            saveType == Overwrite ? QStringLiteral("-y") : QStringLiteral("-n"), QStringLiteral("-i"),
            localFileArgument(path), QStringLiteral("-ar"), QString::number(devicewav::kSampleRate),
            QStringLiteral("-ac"), QString::number(devicewav::kChannels), localFileArgument(tempPath)};
        const bool converted = runFfmpeg(args);
        if (!converted) {
            QFile::remove(tempPath);
            return false;
        }
        readFrom = tempPath;
    }

    bool result = false;
    QFile input(readFrom);
    if (!input.open(QIODevice::ReadOnly)) {
        qCritical() << "Error reading output file:" << outPath;
    } else {
        const QByteArray old = input.readAll();
        input.close();
        QByteArray rewritten;
        QString why;
        if (!devicewav::rewrite(old, &rewritten, &why)) {
            qCritical() << "Error reading output file:" << outPath << why;
        } else {
            QSaveFile output(outPath);
            if (!output.open(QIODevice::WriteOnly) || output.write(rewritten) != rewritten.size() || !output.commit())
                qCritical() << "Error writing output file:" << outPath << output.errorString();
            else
                result = true;
        }
    }
    if (!tempPath.isEmpty())
        QFile::remove(tempPath);
    qDebug() << "File done!";
    return result;
}

bool cConverter::runFfmpeg(const QStringList &args)
{
    qDebug() << "Running ffmpeg with args:" << args;

    const QString program = findFfmpeg(QCoreApplication::applicationDirPath());
    QProcess process;
    bool started = false;
    if (!program.isEmpty()) {
        process.start(program, args, QIODevice::ReadWrite);
        started = process.waitForStarted(-1);
    }
    qDebug() << "Process started:" << started;

    bool cancelled = false;
    if (started) {
        // Waits in short steps so that a cancel reaches a hung ffmpeg.
        while (!process.waitForFinished(100)) {
            if (process.state() == QProcess::NotRunning)
                break;
            if (m_cancel) {
                process.kill();
                process.waitForFinished(-1);
                cancelled = true;
                break;
            }
        }
    }

    const QString out = latin1UpToNul(process.readAllStandardOutput());
    const QString err = latin1UpToNul(process.readAllStandardError());
    qDebug() << "STD Output:\n" << out;
    qDebug() << "ERR Output:\n" << err;

    int code;
    if ((out + err).contains(QLatin1String(kInvalidDataMarker)))
        code = kInvalidDataCode;
    else if (!started || cancelled || process.exitStatus() != QProcess::NormalExit)
        code = -1;
    else
        code = process.exitCode();
    qDebug() << "Exit code:" << code;
    return code == 0;
}
