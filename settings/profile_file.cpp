#include "settings/profile_file.h"

#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

#include "save/file.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace settings {
namespace profile {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmed(QByteArray s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QList<QByteArray> splitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

// The section a line opens, if it opens one.
std::optional<QByteArray> sectionName(const QByteArray& line) {
    const QByteArray t = trimmed(line);
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype close = t.lastIndexOf(']');
    return trimmed(close > 0 ? t.mid(1, close - 1) : t.mid(1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> keyLine(const QByteArray& line) {
    const QByteArray t = trimmed(line);
    if (t.startsWith(';') || t.startsWith('[')) return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyLine{trimmed(t.left(eq)), trimmed(t.mid(eq + 1))};
}

// Where a section's lines are: its header and one past its last line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const QList<QByteArray>& lines, const QByteArray& section) {
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name) continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section)) span.header = i;
    }
    if (span.header >= 0) span.end = lines.size();
    return span;
}

}  // namespace

std::optional<QByteArray> value(const QByteArray& text, const QByteArray& section, const QByteArray& key) {
    const QList<QByteArray> lines = splitLines(text);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) return std::nullopt;
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const auto kl = keyLine(lines[i]);
        if (!kl || !sameName(kl->key, key)) continue;
        QByteArray v = kl->value;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

QByteArray withValue(const QByteArray& text, const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    QList<QByteArray> lines = splitLines(text);
    const QByteArray newLine = key + '=' + value;
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        lines.append('[' + section + ']');
        lines.append(newLine);
    } else {
        qsizetype at = -1, lastKey = span.header;
        for (qsizetype i = span.header + 1; i < span.end && at < 0; ++i) {
            const auto kl = keyLine(lines[i]);
            if (!kl) continue;
            lastKey = i;
            if (sameName(kl->key, key)) at = i;
        }
        if (at >= 0) lines[at] = newLine;
        else lines.insert(lastKey + 1, newLine);  // after the section's last key, before its trailing blank lines
    }
    QByteArray out;
    for (const QByteArray& line : lines) out += line + "\r\n";
    return out;
}

std::optional<int> parseInteger(const QByteArray& text) {
    // Taken as it stands: the read has trimmed the line, and blanks left inside quotes make it no number.
    QByteArray t = text;
    bool negative = false;
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith('$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty() || t.size() > 20) return std::nullopt;
    long long v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * base + d;
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
    return static_cast<int>(v);
}

QByteArray withoutCutOffPadding(QByteArray text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end < text.size() && (end == 0 || text[end - 1] == '\n')) text.truncate(end);
    return text;
}

QByteArray cutCp932(const QByteArray& bytes, int maxBytes) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (i + width > maxBytes) break;
        i += width;
    }
    return bytes.left(std::min(i, bytes.size()));
}

// Code page 932 keeps printable ASCII as it is (the converter moves some control codes about). A settings file
// and a save path are mostly printable ASCII, and the system's converter for the code page brings a megabyte of
// tables into memory: it is asked only for the rest.
bool isPrintableAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool isPrintableAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

QByteArray toCp932(const QString& text) {
    if (isPrintableAscii(text)) return text.toLatin1();
    QStringEncoder encoder("windows-31j");
    return encoder.encode(text);
}

QString fromCp932(const QByteArray& bytes) {
    if (isPrintableAscii(bytes)) return QString::fromLatin1(bytes);
    QStringDecoder decoder("windows-31j");
    return decoder.decode(bytes);
}

bool fitsCp932(const QString& text) {
    QStringEncoder strict("windows-31j");
    const QByteArray bytes = strict.encode(text);
    return !strict.hasError() && fromCp932(bytes) == text;
}

}  // namespace profile

namespace {

// Far more than any settings file holds; a larger one is no settings file of ours.
constexpr std::int64_t kMaxFileBytes = 16 << 20;

enum class Presence { Missing, Read, Unreadable };

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The whole file. Something that is no regular file (a folder, a FIFO, a device) is never opened: a FIFO
// would hold start-up until someone wrote into it.
Presence readWhole(const QString& path, QByteArray& bytes) {
    bytes.clear();
    save::OpenStatus status;
    const save::File file = save::File::openForReading(nativePath(path), status);
    switch (status) {
    case save::OpenStatus::Missing: return Presence::Missing;
    case save::OpenStatus::NotRegular:
    case save::OpenStatus::Refused: return Presence::Unreadable;
    case save::OpenStatus::Ok: break;
    }
    const std::int64_t size = file.size();
    if (size < 0 || size > kMaxFileBytes) return Presence::Unreadable;
    bytes.resize(static_cast<qsizetype>(size));
    if (!file.readAt(0, bytes.data(), bytes.size())) {
        bytes.clear();
        return Presence::Unreadable;
    }
    return Presence::Read;
}

}  // namespace

std::optional<QByteArray> ProfileFile::readRaw(const QByteArray& section, const QByteArray& key) const {
    QByteArray text;
    readWhole(path_, text);  // what cannot be read reads as empty: every value its default
    return profile::value(text, section, key);
}

int ProfileFile::readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const {
    const auto raw = readRaw(section, key);
    if (!raw) return defaultValue;
    return profile::parseInteger(*raw).value_or(defaultValue);
}

namespace {

// A new settings file gets the permissions any new file of the user's gets; an existing one keeps its own.
save::Permissions permissionsFor(const std::string& path) {
    save::Permissions permissions = save::permissionsOf(path).value_or(save::Permissions{});
    permissions.owner.reset();
    permissions.group.reset();
#ifndef Q_OS_WIN
    if (!save::isRegularFile(path)) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        permissions.mode = 0666 & ~static_cast<unsigned>(mask);
    }
#endif
    return permissions;
}

// Into the file itself, for a folder that takes no new file. Never shorter first: a kill between the write
// and the cut leaves the new text followed by blanks, which read as nothing, where a cut first would leave
// an empty file and a write alone the end of the old text.
bool writeInPlace(const std::string& path, const QByteArray& text) {
    save::OpenStatus status;
    save::File file = save::File::openForUpdate(path, status);
    if (status != save::OpenStatus::Ok) return false;
    QByteArray padded = text;
    const std::int64_t oldSize = file.size();
    if (oldSize > padded.size()) padded.append(static_cast<qsizetype>(oldSize - padded.size()), ' ');
    bool ok = oldSize >= 0 && file.writeAt(0, padded.constData(), static_cast<std::size_t>(padded.size())) &&
              file.truncate(text.size()) && file.sync();
    return file.close() && ok;
}

// Written whole under a temporary name, flushed and renamed over the file, so a kill or a power cut leaves
// the old settings or the new; where the folder takes no new file, or its name may not be replaced, in place.
bool replaceWhole(const std::string& path, const QByteArray& text) {
    const auto target = save::followLinks(path);  // a settings file kept elsewhere through a link stays there
    if (!target) return false;
    const std::string folder = save::folderOf(*target);
    // Temporaries of a write that was killed: only this program makes such names.
    for (const std::string& leftover : save::temporariesIn(folder)) save::removeFile(leftover);
    std::string temporary;
    save::File out = save::File::createTemporary(folder, temporary);
    if (!out.isOpen()) return writeInPlace(*target, text);
    (void)out.setPermissions(permissionsFor(*target));  // where the file system keeps them
    bool ok = out.writeAt(0, text.constData(), static_cast<std::size_t>(text.size())) && out.sync();
    ok = out.close() && ok;
    const save::RenameStatus renamed = ok ? save::renameOver(temporary, *target) : save::RenameStatus::Failed;
    if (renamed == save::RenameStatus::Done) {
        save::syncFolderOf(*target);
        return true;
    }
    save::removeFile(temporary);
    return renamed == save::RenameStatus::NotAllowed && writeInPlace(*target, text);
}

}  // namespace

bool ProfileFile::writeRaw(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    return writeValues({{section, key, value}});
}

bool ProfileFile::writeValues(const QList<Entry>& entries) {
    QByteArray old;
    // A file that is there but cannot be read is never written over: its other sections and keys would be lost.
    if (readWhole(path_, old) == Presence::Unreadable) return false;
    QByteArray text = profile::withoutCutOffPadding(old);
    for (const Entry& entry : entries) text = profile::withValue(text, entry.section, entry.key, entry.value);
    // Whatever is written must read back: line ends made CR LF can take a large file past what a read takes.
    if (text.size() > kMaxFileBytes) return false;
    return replaceWhole(nativePath(path_), text);
}

bool ProfileFile::writeInteger(const QByteArray& section, const QByteArray& key, int value) {
    return writeRaw(section, key, QByteArray::number(value));
}

}  // namespace settings
