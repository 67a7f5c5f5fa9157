// The settings file: any bytes as the file, parsed and every key read, in memory and from the file; then one
// value written, read back and every other key compared. Holds: a written value reads back exactly (a raw
// value as the profile rules give it back: trimmed, one pair of surrounding quotes removed), every other
// section and key reads as before and every other line stays as it was, the file holds exactly what the rules
// made, and a save path of any characters or length comes back through encodeSavePath and decodeSavePath
// unchanged, in each encoding a settings file is kept in. The file's text is read as modelled here apart from the
// reader: code page 932 bytes as they stand, UTF-16LE after FF FE, UTF-8 after EF BB BF; and that text written
// back unchanged gives the file's bytes again.
//
// Input: byte 0 chooses the section and key written (and the case they are written in), bytes 1..2 give the
// length of the value that follows, and the rest is the settings file.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "fuzz_check.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace {

namespace profile = settings::profile;
using Name = std::pair<QByteArray, QByteArray>;  // section, key

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QByteArray blankTrimmed(QByteArray s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t')) s.remove(0, 1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t')) s.chop(1);
    return s;
}

// The sections and keys a reader of the file sees, found line by line as the format is written: "[name]"
// opens a section, "key=value" outside comments sets a key. At most `limit` of them, for speed.
QList<Name> namesIn(const QByteArray& text, qsizetype limit) {
    QList<Name> names;
    QByteArray section;
    bool inSection = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && names.size() < limit; ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        const QByteArray line = blankTrimmed(text.mid(start, i - start));
        start = i + 1;
        if (line.startsWith('[')) {
            const qsizetype close = line.lastIndexOf(']');
            section = blankTrimmed(close > 0 ? line.mid(1, close - 1) : line.mid(1));
            inSection = true;
        } else if (inSection && !line.startsWith(';') && line.contains('=')) {
            names.append({section, blankTrimmed(line.left(line.indexOf('=')))});
        }
    }
    return names;
}

QByteArray flipCase(QByteArray s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// What a read gives back of a value written as it stands.
QByteArray asRead(const QByteArray& written) {
    QByteArray v = blankTrimmed(written);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    return v;
}

// The program's own keys, and the first names the file holds.
QList<Name> keysToCompare(const QByteArray& text, qsizetype limit) {
    QList<Name> names = {{settings::kWindowSection, settings::kXKey},
                         {settings::kWindowSection, settings::kYKey},
                         {settings::kSaveSection, settings::kSavePathKey}};
    names += namesIn(text, limit);
    return names;
}

// Every other line stays as it was, comments, blank lines and lines that are no key included: the lines after
// a write are the lines before with the key's line put in place of one, or put in between two, or added at the
// end under a new section header. Checked on the lines alone, whatever the format makes of them.
void checkOtherLinesKept(const QByteArray& before, const QByteArray& after, const Name& name, const QByteArray& value) {
    const QList<QByteArray> b = profile::splitLines(before), a = profile::splitLines(after);
    const QByteArray keyLine = name.second + '=' + value;
    qsizetype same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    const auto restEqual = [&](qsizetype fromAfter, qsizetype fromBefore) {
        return a.size() - fromAfter == b.size() - fromBefore &&
               std::equal(a.begin() + fromAfter, a.end(), b.begin() + fromBefore);
    };
    if (a.size() == b.size()) {
        FUZZ_CHECK(same == a.size() || (a[same] == keyLine && restEqual(same + 1, same + 1)));
    } else if (a.size() == b.size() + 1) {
        FUZZ_CHECK(a[same] == keyLine && restEqual(same + 1, same));
    } else {
        FUZZ_CHECK(a.size() == b.size() + 2 && same == b.size() && a[same] == '[' + name.first + ']' &&
                   a[same + 1] == keyLine);
    }
}

// Sets the key in memory and checks what every read gives afterwards.
QByteArray checkWrite(const QByteArray& text, const Name& name, const QByteArray& value, const QByteArray& expected,
                      const QList<Name>& others) {
    const QByteArray after = profile::withValue(text, name.first, name.second, value);
    checkOtherLinesKept(text, after, name, value);
    const std::optional<QByteArray> read = profile::value(after, name.first, name.second);
    FUZZ_CHECK(read.has_value() && *read == expected);
    for (const Name& other : others) {
        if (sameName(other.first, name.first) && sameName(other.second, name.second)) continue;
        FUZZ_CHECK(profile::value(after, other.first, other.second) == profile::value(text, other.first, other.second));
    }
    return after;
}

constexpr settings::TextEncoding kEncodings[] = {settings::TextEncoding::Cp932, settings::TextEncoding::Utf16Le,
                                                 settings::TextEncoding::Utf8};

void checkSavePath(const QByteArray& text, const QString& path, const QList<Name>& others, settings::TextEncoding encoding) {
    const QByteArray encoded = settings::encodeSavePath(path, encoding);
    // The encoded value reads back exactly, and decodes to the path.
    checkWrite(text, {settings::kSaveSection, settings::kSavePathKey}, encoded, encoded, others);
    // A path with a zero character is no path: it is kept, and comes back as none.
    const QString expected = path.contains(QChar(u'\0')) ? QString() : path;
    if (settings::decodeSavePath(encoded, encoding) != expected) {
        std::fprintf(stderr, "save path of %lld UTF-16 units does not come back in encoding %d; encoded as \"%s\"\n",
                     static_cast<long long>(path.size()), static_cast<int>(encoding), encoded.left(200).constData());
        fuzz::fail(__FILE__, __LINE__, "decodeSavePath(encodeSavePath(path)) == path, or none for a path with a zero");
    }
}

void checkSavePath(const QByteArray& text, const QString& path, const QList<Name>& others) {
    for (const settings::TextEncoding encoding : kEncodings) checkSavePath(text, path, others, encoding);
}

// A file's text as the format defines it: after the UTF-8 byte order mark, the bytes that follow; after the
// UTF-16LE one, its 16-bit units as UTF-8 when they pair up into characters (nothing otherwise); else the bytes
// as they stand, code page 932.
std::optional<profile::FileText> modelText(const QByteArray& bytes) {
    if (bytes.startsWith("\xef\xbb\xbf")) return profile::FileText{bytes.mid(3), settings::TextEncoding::Utf8};
    if (!bytes.startsWith("\xff\xfe")) return profile::FileText{bytes, settings::TextEncoding::Cp932};
    if (bytes.size() % 2 != 0) return std::nullopt;
    QString units;
    for (qsizetype i = 2; i < bytes.size(); i += 2)
        units.append(QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8))));
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i].isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate()) ++i;
        else if (units[i].isSurrogate()) return std::nullopt;
    }
    return profile::FileText{units.toUtf8(), settings::TextEncoding::Utf16Le};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::uint8_t choice = 0;
    QByteArray value, text;
    if (size < 3) {
        text = QByteArray(bytes, static_cast<qsizetype>(size));
    } else {
        choice = data[0];
        const std::size_t length = std::min<std::size_t>(data[1] | (std::size_t{data[2]} << 8), size - 3);
        value = QByteArray(bytes + 3, static_cast<qsizetype>(length));
        text = QByteArray(bytes + 3 + length, static_cast<qsizetype>(size - 3 - length));
    }

    // Every key read, in memory and, for the program's own keys, from the file as the program reads it.
    const QList<Name> names = keysToCompare(text, 24);
    for (const Name& n : names) {
        const auto v = profile::value(text, n.first, n.second);
        if (v) (void)profile::parseInteger(*v);
    }
    const std::string file = fuzz::scratchPath("mizutamaguruma.ini");
    fuzz::writeFile(file, text.constData(), static_cast<std::size_t>(text.size()));
    settings::ProfileFile settingsFile(QString::fromStdString(file));
    // The file's text as the rules see it: a file in UTF-16 or UTF-8 (a byte order mark first) as its text in
    // UTF-8; one with no such text reads as empty. Written back unchanged, that text is the file's bytes again.
    const std::optional<profile::FileText> inFile = profile::fileText(text);
    const std::optional<profile::FileText> modelled = modelText(text);
    FUZZ_CHECK(inFile.has_value() == modelled.has_value());
    if (inFile) {
        FUZZ_CHECK(inFile->encoding == modelled->encoding && inFile->text == modelled->text);
        FUZZ_CHECK(profile::fileBytes(inFile->text, inFile->encoding) == std::optional<QByteArray>(text));
    }
    const QByteArray fileRules = inFile ? inFile->text : QByteArray();
    for (qsizetype i = 0; i < 3; ++i) {
        const Name& n = names[i];
        const auto v = profile::value(fileRules, n.first, n.second);
        FUZZ_CHECK(settingsFile.readRaw(n.first, n.second) == v);
        const std::optional<int> number = v ? profile::parseInteger(*v) : std::nullopt;
        FUZZ_CHECK(settingsFile.readInteger(n.first, n.second, -7) == number.value_or(-7));
    }
    const QString savedPath = settings::decodeSavePath(
        settingsFile.readRaw(settings::kSaveSection, settings::kSavePathKey).value_or(QByteArray()), settingsFile.encoding());

    // The name written: one of the program's own or one the file holds, in either case.
    Name name = names[(choice & 3) == 3 && names.size() > 3 ? 3 + (choice >> 4) % (names.size() - 3) : (choice & 3) % 3];
    if (choice & 4) name.first = flipCase(name.first);
    if (choice & 8) name.second = flipCase(name.second);

    // A raw value, as it stands when it has no line break: in memory against every key, and through the file,
    // which must then hold exactly what the rules made.
    if (!value.contains('\r') && !value.contains('\n')) {
        // (Blanks after the last line end are what a write cut off in place left; the next write drops them.)
        checkWrite(profile::withoutCutOffPadding(text), name, value, asRead(value), names);
        // Through the file: its text set by the same rules and kept in its own encoding; a file with no text, or
        // a value that a UTF-16 file cannot hold, is refused and left as it was.
        const std::optional<QByteArray> expected =
            inFile ? profile::fileBytes(profile::withValue(profile::withoutCutOffPadding(fileRules), name.first, name.second, value),
                                        inFile->encoding)
                   : std::nullopt;
        FUZZ_CHECK(settingsFile.writeRaw(name.first, name.second, value) == expected.has_value());
        if (expected) FUZZ_CHECK(settingsFile.readRaw(name.first, name.second) == asRead(value));
        QFile written(QString::fromStdString(file));
        FUZZ_CHECK(written.open(QIODevice::ReadOnly) && written.readAll() == expected.value_or(text));
    }

    // A number, as the window's position is kept.
    std::int32_t number = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, value.size()); ++i)
        number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) | (std::uint32_t{static_cast<std::uint8_t>(value[i])} << (8 * i)));
    const QByteArray written = profile::value(checkWrite(text, name, QByteArray::number(number), QByteArray::number(number), names),
                                              name.first, name.second).value_or(QByteArray());
    FUZZ_CHECK(profile::parseInteger(written) == std::optional<int>(number));

    // Save paths: the value's bytes as UTF-16 code units (any, lone surrogates too), as UTF-8 and as code
    // page 932, and the path the file itself holds, which the program writes back at close.
    QString units;
    for (qsizetype i = 0; i + 1 < value.size(); i += 2)
        units.append(QChar(static_cast<char16_t>(static_cast<std::uint8_t>(value[i]) | (static_cast<std::uint8_t>(value[i + 1]) << 8))));
    const QList<Name> programKeys = names.mid(0, 3);
    checkSavePath(text, units, programKeys);
    checkSavePath(text, QString::fromUtf8(value), programKeys);
    checkSavePath(text, profile::fromCp932(value), programKeys);
    checkSavePath(text, savedPath, names, settingsFile.encoding());
    return 0;
}
