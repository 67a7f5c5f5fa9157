#include "settings/profile_file.h"

#include <QList>
#include <algorithm>
#include <cstring>

#include "files/files.h"
#include "files/native_path.h"
#include "settings/cp932.h"

namespace settings {
namespace profile {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

bool sameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The section a line opens, if it opens one.
std::optional<QByteArrayView> sectionName(QByteArrayView line) {
    const QByteArrayView t = trimmed(line);
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype close = t.lastIndexOf(']');
    return trimmed(close > 0 ? t.sliced(1, close - 1) : t.sliced(1));
}

struct KeyLine {
    QByteArrayView key;
    QByteArrayView value;
};

std::optional<KeyLine> keyLine(QByteArrayView line) {
    const QByteArrayView t = trimmed(line);
    if (t.startsWith(';') || t.startsWith('[')) return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyLine{trimmed(t.first(eq)), trimmed(t.sliced(eq + 1))};
}

// The text's lines one after another, looked at where they stand: a settings file may be large, and a list of
// its lines would take many times its size.
class Lines {
public:
    explicit Lines(QByteArrayView text) : text_(text) {}
    // The next line without its line end; false past the last one.
    bool next(QByteArrayView& line) {
        if (at_ >= text_.size()) return false;
        const char* begin = text_.data() + at_;
        const char* end = begin;
        const char* const last = text_.data() + text_.size();
        while (end != last && *end != '\r' && *end != '\n') ++end;
        line = QByteArrayView(begin, end - begin);
        at_ = end - text_.data();
        if (end != last) at_ += (*end == '\r' && end + 1 != last && end[1] == '\n') ? 2 : 1;
        return true;
    }

private:
    QByteArrayView text_;
    qsizetype at_ = 0;
};

}  // namespace

QList<QByteArray> splitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    Lines scan(text);
    for (QByteArrayView line; scan.next(line);) lines.append(line.toByteArray());
    return lines;
}

std::optional<QByteArray> value(const QByteArray& text, const QByteArray& section, const QByteArray& key) {
    Lines scan(text);
    QByteArrayView line;
    bool inSection = false;
    while (scan.next(line)) {
        if (const auto name = sectionName(line)) {
            if (inSection) return std::nullopt;  // only the first matching section counts
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        const auto kl = keyLine(line);
        if (!kl || !sameName(kl->key, key)) continue;
        QByteArrayView v = kl->value;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.sliced(1, v.size() - 2);
        return v.toByteArray();
    }
    return std::nullopt;
}

QByteArray withValue(const QByteArray& text, const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    const QByteArray newLine = key + '=' + value;
    // Where the key goes, by line number: the line it replaces, else the line it follows (the section's last key,
    // before its trailing blank lines, or its header).
    qsizetype replace = -1, after = -1;
    {
        Lines scan(text);
        QByteArrayView line;
        bool inSection = false;
        for (qsizetype i = 0; scan.next(line) && replace < 0; ++i) {
            if (const auto name = sectionName(line)) {
                if (inSection) break;
                if (after < 0 && sameName(*name, section)) {
                    inSection = true;
                    after = i;
                }
                continue;
            }
            if (!inSection) continue;
            const auto kl = keyLine(line);
            if (!kl) continue;
            if (sameName(kl->key, key)) replace = i;
            else after = i;
        }
    }
    // Written through a pointer into room for the most it can take (every line end doubled): a file of line ends
    // has millions of lines, and an append for each would take seconds.
    QByteArray out(2 * (text.size() + 1) + newLine.size() + section.size() + 8, Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](QByteArrayView bytes) {
        if (!bytes.isEmpty()) std::memcpy(at, bytes.data(), static_cast<std::size_t>(bytes.size()));
        at += bytes.size();
    };
    const QByteArrayView lineEnd("\r\n");
    Lines scan(text);
    QByteArrayView line;
    for (qsizetype i = 0; scan.next(line); ++i) {
        put(i == replace ? QByteArrayView(newLine) : line);
        put(lineEnd);
        if (i == after && replace < 0) {
            put(newLine);
            put(lineEnd);
        }
    }
    if (after < 0) {
        put("[");
        put(section);
        put("]");
        put(lineEnd);
        put(newLine);
        put(lineEnd);
    }
    out.truncate(at - out.data());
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

QByteArray toCp932(const QString& text) { return cp932::encodeLossy(text); }

QString fromCp932(const QByteArray& bytes) { return cp932::decodeLossy(bytes); }

bool fitsCp932(const QString& text) { return cp932::encode(text).has_value(); }

namespace {
const QByteArray kUtf16LeMark("\xff\xfe", 2);
const QByteArray kUtf8Mark("\xef\xbb\xbf", 3);
}  // namespace

bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        else if (text[i].isSurrogate()) return true;
    }
    return false;
}

std::optional<FileText> fileText(const QByteArray& bytes) {
    // UTF-8 never uses the bytes the rules look for ([ ] = ; and line ends) inside a character, so its bytes are
    // the rules' text as they stand, whatever else they hold.
    if (bytes.startsWith(kUtf8Mark)) return FileText{bytes.mid(kUtf8Mark.size()), TextEncoding::Utf8};
    if (!bytes.startsWith(kUtf16LeMark)) return FileText{bytes, TextEncoding::Cp932};
    const qsizetype units = (bytes.size() - kUtf16LeMark.size()) / 2;
    if ((bytes.size() - kUtf16LeMark.size()) % 2 != 0) return std::nullopt;
    QString wide(units, Qt::Uninitialized);
    const char* at = bytes.constData() + kUtf16LeMark.size();
    for (qsizetype i = 0; i < units; ++i)
        wide[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(at[2 * i]) | static_cast<unsigned char>(at[2 * i + 1]) << 8));
    if (hasLoneSurrogate(wide)) return std::nullopt;
    return FileText{wide.toUtf8(), TextEncoding::Utf16Le};
}

std::optional<QByteArray> fileBytes(const QByteArray& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Cp932) return text;
    if (encoding == TextEncoding::Utf8) return kUtf8Mark + text;
    const QString wide = QString::fromUtf8(text);
    if (wide.toUtf8() != text) return std::nullopt;
    QByteArray bytes = kUtf16LeMark;
    bytes.reserve(bytes.size() + 2 * wide.size());
    for (const QChar c : wide) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

}  // namespace profile

namespace {

enum class Presence { Missing, Read, Unreadable };

// The whole file. Something that is no regular file (a folder, a FIFO, a device) is never opened: a FIFO
// would hold start-up until someone wrote into it.
Presence readWhole(const QString& path, QByteArray& bytes) {
    bytes.clear();
    const std::string native = files::nativePath(path);
    // A write in place that was killed: the old settings again, or nothing read and nothing written over.
    files::OpenStatus status;
    const files::File file = files::openForCommand(native, files::Access::Read, status);
    switch (status) {
    case files::OpenStatus::Missing: return Presence::Missing;
    case files::OpenStatus::NotRegular:
    case files::OpenStatus::Refused:
    case files::OpenStatus::Held:
    case files::OpenStatus::InUse:
    case files::OpenStatus::Unsettled: return Presence::Unreadable;
    case files::OpenStatus::Ok: break;
    }
    const std::int64_t size = file.size();
    if (size < 0 || size > files::kLargestFile) return Presence::Unreadable;
    bytes.resize(static_cast<qsizetype>(size));
    if (!file.readAt(0, bytes.data(), bytes.size())) {
        bytes.clear();
        return Presence::Unreadable;
    }
    return Presence::Read;
}

// The file as the profile rules read it. Text that has no UTF-8 form is unreadable, so that it is never written over.
Presence readText(const QString& path, QByteArray& text, TextEncoding& encoding) {
    encoding = TextEncoding::Cp932;
    const Presence presence = readWhole(path, text);
    if (presence != Presence::Read) return presence;
    auto read = profile::fileText(text);
    text.clear();
    if (!read) {
        encoding = TextEncoding::Utf16Le;
        return Presence::Unreadable;
    }
    text = std::move(read->text);
    encoding = read->encoding;
    return Presence::Read;
}

}  // namespace

ProfileFile::Contents ProfileFile::read() const {
    Contents read;
    // What cannot be read reads as empty: every value its default.
    read.unreadable_ = readText(path_, read.text_, read.encoding_) == Presence::Unreadable;
    return read;
}

std::optional<QByteArray> ProfileFile::Contents::readRaw(const QByteArray& section, const QByteArray& key) const {
    return profile::value(text_, section, key);
}

int ProfileFile::Contents::readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const {
    const auto raw = readRaw(section, key);
    if (!raw) return defaultValue;
    return profile::parseInteger(*raw).value_or(defaultValue);
}

TextEncoding ProfileFile::encoding() const { return read().encoding(); }

std::optional<QByteArray> ProfileFile::readRaw(const QByteArray& section, const QByteArray& key) const {
    return read().readRaw(section, key);
}

int ProfileFile::readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const {
    return read().readInteger(section, key, defaultValue);
}

namespace {

// Written whole: a kill or a power cut leaves the old settings or the new, also where the file is written in
// place (a folder that takes no new file, a name that may not be replaced, a file another user owns).
bool writeSettingsFile(const std::string& path, const QByteArray& text) {
    const auto target = files::followLinks(path);  // a settings file kept elsewhere through a link stays there
    if (!target) return false;
    // Temporaries of a write that was killed: only this program makes such names.
    files::clearTemporariesIn(files::folderOf(*target));
    const files::PathKind kind = files::pathKind(*target);
    if (kind != files::PathKind::Regular && kind != files::PathKind::Missing) return false;
    // A new settings file gets the permissions any new file of the user's gets; an existing one keeps its own,
    // and its owner.
    files::Permissions permissions = files::newFilePermissions();
    if (kind == files::PathKind::Regular) {
        // A file the player made read-only is theirs to keep as it is: a rename would replace it all the same,
        // and give it to whoever ran the program.
        const auto existing = files::permissionsOf(*target);
        if (!existing || (existing->mode & 0200) == 0) return false;
        permissions = *existing;
    }
    const std::string bytes(text.constData(), static_cast<std::size_t>(text.size()));
    files::WholeOptions options;
    options.permissions = permissions;
    return files::writeWhole(*target, bytes, options) == files::WholeStatus::Done;
}

}  // namespace

bool ProfileFile::writeRaw(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    return writeValues({{section, key, value}});
}

bool ProfileFile::writeValues(const QList<Entry>& entries) { return writeValues(read(), entries); }

bool ProfileFile::writeValues(const Contents& read, const QList<Entry>& entries) {
    // A file that is there but cannot be read is never written over: its other sections and keys would be lost.
    if (read.unreadable_) return false;
    QByteArray text = profile::withoutCutOffPadding(read.text_);
    for (const Entry& entry : entries) text = profile::withValue(text, entry.section, entry.key, entry.value);
    // A file in UTF-16 or UTF-8 stays so: written as code page 932 it would be read as garbage by any editor that
    // took it for what it was.
    const auto written = profile::fileBytes(text, read.encoding_);
    if (!written) return false;
    // Whatever is written must read back: line ends made CR LF can take a large file past what a read takes.
    if (written->size() > files::kLargestFile) return false;
    return writeSettingsFile(files::nativePath(path_), *written);
}

bool ProfileFile::writeInteger(const QByteArray& section, const QByteArray& key, int value) {
    return writeRaw(section, key, QByteArray::number(value));
}

}  // namespace settings
