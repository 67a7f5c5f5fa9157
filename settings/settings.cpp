#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "files/command_lock.h"
#include "files/files.h"
#include "files/native_path.h"
#include "settings/cp932.h"
#include "settings/profile_file.h"

namespace settings {
namespace {

const QByteArray kEncodedMarker = "?utf8:";

QString& executableOverride() {
    static QString path;
    return path;
}

// The most a profile read of a file in UTF-16 gives back, never ending inside a surrogate pair.
QString cutUtf16(const QString& text) {
    if (text.size() <= kSavePathMaxBytes) return text;
    const qsizetype n = text[kSavePathMaxBytes - 1].isHighSurrogate() ? kSavePathMaxBytes - 1 : kSavePathMaxBytes;
    return text.left(n);
}

bool needsEncoding(const QString& path, TextEncoding encoding) {
    if (path.isEmpty()) return false;
    const QChar first = path.front(), last = path.back();
    const bool blankEnds = first == u' ' || first == u'\t' || last == u' ' || last == u'\t';
    const bool quoted = path.size() >= 2 && (first == u'"' || first == u'\'') && last == first;
    if (blankEnds || quoted || path.contains(u'\r') || path.contains(u'\n') ||
        path.startsWith(QString::fromLatin1(kEncodedMarker)))
        return true;
    if (encoding != TextEncoding::Cp932) return profile::hasLoneSurrogate(path) || path.size() > kSavePathMaxBytes;
    if (!profile::fitsCp932(path)) return true;
    // A plain value is read back cut to its first 1023 bytes, the most a profile read gives.
    return profile::toCp932(path).size() > kSavePathMaxBytes;
}

// UTF-8, except that a UTF-16 surrogate without its partner, which a Windows file name may hold, becomes the
// three bytes UTF-8 would give it were it a character. Valid UTF-8 never holds those bytes, so they read back
// as that surrogate and no other text changes meaning; plain UTF-8 conversion would make it a replacement
// character and the path would name another file.
QByteArray toUtf8KeepingLoneSurrogates(const QString& text) {
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (!QChar::isSurrogate(u)) continue;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += static_cast<char>(0xE0 | (u >> 12));
        bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (u & 0x3F));
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8();
    return bytes;
}

// UTF-8 as it stands: QString::fromUtf8 would drop a byte order mark at the start, which is a character of
// the path like any other.
// Bytes that are no UTF-8 set `lossy`: the text then names another path than the bytes did.
QString fromUtf8KeepingMarks(const QByteArray& bytes, bool& lossy) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    lossy = lossy || decoder.hasError();
    return text;
}

QString fromUtf8KeepingLoneSurrogates(const QByteArray& bytes, bool& lossy) {
    QString text;
    qsizetype run = 0;
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]),
                   b2 = static_cast<unsigned char>(bytes[i + 2]);
        if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) continue;
        text += fromUtf8KeepingMarks(bytes.mid(run, i - run), lossy);
        text += QChar(static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
        i += 2;
        run = i + 1;
    }
    text += fromUtf8KeepingMarks(bytes.mid(run), lossy);
    return text;
}

QString installedSettingsFolder() { return configHome() + QStringLiteral("/mizutamaguruma"); }

void makeOwnFolder(const QString& path) {
    // Each new folder is the owner's alone. One that cannot be made shows up as the write's own failure, whose
    // message names the settings path.
    files::makeFolders(files::nativePath(path));
}

}  // namespace

QString executablePath() {
    const QString& o = executableOverride();
    return o.isEmpty() ? QCoreApplication::applicationFilePath() : o;
}

void setExecutablePathForTests(const QString& path) { executableOverride() = path; }

QString settingsPathFor(const QString& executable) {
    const qsizetype slash = std::max(executable.lastIndexOf(u'/'), executable.lastIndexOf(u'\\'));
    const qsizetype dot = executable.lastIndexOf(u'.');
    if (dot > slash) return executable.left(dot) + QStringLiteral(".ini");
    return executable + QStringLiteral(".ini");
}

bool runsInstalled(const QString& executable) {
    // Installed means <prefix>/bin/mizutamaguruma beside <prefix>/share/mizutamaguruma/installed.
    const QString folder = QDir::cleanPath(QFileInfo(executable).absolutePath());
    const QString bin = QStringLiteral("/" MIZU_INSTALL_BINDIR);
    if (!folder.endsWith(bin)) return false;
    const QString prefix = folder.chopped(bin.size());
    return QFileInfo(prefix + QStringLiteral("/" MIZU_INSTALL_DATADIR "/mizutamaguruma/installed")).isFile();
}

QString configHome() { return QDir::cleanPath(files::fromNativePath(files::configFolder())); }

QString settingsPath() {
    const QString executable = executablePath();
    if (!runsInstalled(executable)) return settingsPathFor(executable);
    return installedSettingsFolder() + QStringLiteral("/mizutamaguruma.ini");
}

QString settingsPathToWrite() {
    if (runsInstalled(executablePath())) makeOwnFolder(installedSettingsFolder());
    return settingsPath();
}

QByteArray encodeSavePath(const QString& path, TextEncoding encoding) {
    if (!needsEncoding(path, encoding)) return encoding == TextEncoding::Cp932 ? profile::toCp932(path) : path.toUtf8();
    return kEncodedMarker + toUtf8KeepingLoneSurrogates(path).toPercentEncoding();
}

QString decodeSavePath(const QByteArray& value, TextEncoding encoding) {
    QString path;
    bool lossy = false;
    if (value.startsWith(kEncodedMarker)) {
        path = fromUtf8KeepingLoneSurrogates(QByteArray::fromPercentEncoding(value.mid(kEncodedMarker.size())), lossy);
    } else if (encoding != TextEncoding::Cp932) {
        path = cutUtf16(fromUtf8KeepingMarks(value, lossy));
    } else {
        const auto exact = cp932::decode(profile::cutCp932(value, kSavePathMaxBytes));
        lossy = !exact;
        path = exact.value_or(QString());
    }
    // Bytes that are no text (a hand-edited file, another program's) would name another file than they say, and
    // a zero byte (a file padded with them after a crash, or "%00") makes no path either: the system would read
    // it only up to that byte, as another file.
    return lossy || path.contains(QChar(u'\0')) ? QString() : path;
}

AtStart readAtStart(const QString& settingsFile) {
    const ProfileFile::Contents file = ProfileFile(settingsFile).read();
    AtStart start;
    start.place = QPoint(file.readInteger(kWindowSection, kXKey, 0), file.readInteger(kWindowSection, kYKey, 0));
    const auto stored = file.readRaw(kSaveSection, kSavePathKey);
    start.savePath = decodeSavePath(stored.value_or(QByteArray()), file.encoding());
    if (stored) start.stored = StoredSavePath{*stored, file.encoding(), start.savePath};
    return start;
}

bool writeAtClose(const QString& settingsFile, std::optional<QPoint> place, const QString& savePath,
                  const std::optional<StoredSavePath>& stored) {
    // The read, the merge and the write are one step against another copy's close: without the lock, a copy could
    // read the file while the other writes it and write back a mix, or its failed write could put back the bytes
    // it read over the other's finished one. A file another copy holds past the wait is not written.
    files::LockStatus locked;
    const files::CommandLock lock = files::lockForCommand(files::nativePath(settingsFile), locked);
    if (locked != files::LockStatus::Held) return false;
    ProfileFile file(settingsFile);
    const ProfileFile::Contents read = file.read();
    if (!place) place = QPoint(read.readInteger(kWindowSection, kXKey, 0), read.readInteger(kWindowSection, kYKey, 0));
    const TextEncoding encoding = read.encoding();
    const bool asStored = stored && stored->path == savePath && stored->encoding == encoding;
    const QByteArray value = asStored ? stored->bytes : encodeSavePath(savePath, encoding);
    return file.writeValues(read, {{kWindowSection, kXKey, QByteArray::number(place->x())},
                             {kWindowSection, kYKey, QByteArray::number(place->y())},
                             {kSaveSection, kSavePathKey, value}});
}

}  // namespace settings
