// A settings file read and written by the rules of the Windows profile functions, so that a file written on
// either system reads the same on the other: code page 932 text, names matched without regard to case,
// values taken as they stand (no escapes, no lists), every other line kept as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace settings {

// What a settings file's text is kept in: code page 932, UTF-16LE after a byte order mark (Notepad's
// "Unicode"), which the Windows profile functions read as well, or UTF-8 after a byte order mark (what Notepad
// writes when told "UTF-8 (BOM)", and what a player who edited the file there may have left). A new file is code
// page 932.
enum class TextEncoding { Cp932, Utf16Le, Utf8 };

// The rules on the file's bytes, without the file.
namespace profile {

// A file's bytes as the rules read them: code page 932 as it stands; for a file in UTF-16LE after its byte order
// mark, its text in UTF-8, which keeps every character and every byte the rules look at; for a file in UTF-8
// after its byte order mark, the bytes after the mark as they stand. Nothing for a UTF-16 file with no UTF-8
// form (half a character, a surrogate without its partner).
struct FileText {
    QByteArray text;
    TextEncoding encoding = TextEncoding::Cp932;
};
std::optional<FileText> fileText(const QByteArray& bytes);
// True when the text holds a UTF-16 surrogate without its partner, which no UTF-8 can carry.
bool hasLoneSurrogate(QStringView text);
// The rules' text as the file's bytes in that encoding, with its byte order mark; nothing when text for a UTF-16
// file is no UTF-8.
std::optional<QByteArray> fileBytes(const QByteArray& text, TextEncoding encoding);

// The text's lines: CR LF, CR or LF ends one, and text after the last line end is a line too.
QList<QByteArray> splitLines(const QByteArray& text);

// The value of the first matching key of the first matching section, trimmed, with one pair of matching
// surrounding quotes removed; nothing when section or key is missing.
std::optional<QByteArray> value(const QByteArray& text, const QByteArray& section, const QByteArray& key);

// The text with the key set: replaced where it stands, else added at the end of its section, else in a new
// section at the end. Line ends become CR LF; every other line stays as it was.
QByteArray withValue(const QByteArray& text, const QByteArray& section, const QByteArray& key, const QByteArray& value);

// The text without the spaces that follow its last line end, where nothing else does: what an in-place write
// cut off before its end leaves after the new text. A write drops them before it sets its keys.
QByteArray withoutCutOffPadding(QByteArray text);

// A whole number as the profile functions read one: decimal with an optional sign, or hexadecimal after
// "0x" or "$"; nothing for anything else and for numbers outside the signed 32-bit range.
std::optional<int> parseInteger(const QByteArray& text);

// At most maxBytes bytes of code page 932 text, never ending inside a double-byte character.
QByteArray cutCp932(const QByteArray& bytes, int maxBytes);

// Code page 932 text (see cp932.h): a character that does not fit is written as '?', and bytes that are no
// character read as U+FFFD.
QByteArray toCp932(const QString& text);
QString fromCp932(const QByteArray& bytes);
// True when the text survives a round trip through code page 932.
bool fitsCp932(const QString& text);

}  // namespace profile

// Values are given and taken as the profile rules see the file: code page 932 bytes, or UTF-8 for a file in
// UTF-16 or in UTF-8 (see encoding()). Numbers are ASCII in all of them.
class ProfileFile {
public:
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    // The file as one read found it. A start or a close asks for several keys, and each is answered from this
    // one text: a large file read and looked through again for every key would take seconds.
    class Contents {
    public:
        std::optional<QByteArray> readRaw(const QByteArray& section, const QByteArray& key) const;
        int readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const;
        // The file's encoding as it was read; a missing or unreadable file counts as code page 932.
        TextEncoding encoding() const { return encoding_; }

    private:
        friend class ProfileFile;
        QByteArray text_;
        TextEncoding encoding_ = TextEncoding::Cp932;
        bool unreadable_ = false;  // there, but not read: never to be written over
    };
    // A missing or unreadable file reads as empty; a FIFO or device in its place is never opened.
    Contents read() const;

    // One read of the file each.
    std::optional<QByteArray> readRaw(const QByteArray& section, const QByteArray& key) const;
    int readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const;

    // False when the file cannot be written, or is there but cannot be read (writing it would lose what it
    // holds), or would grow past what a read takes, or the value is no UTF-8 for a file in UTF-16; the file is
    // then as it was. The file keeps its encoding. A kill or power cut part-way leaves the old file or the new one.
    [[nodiscard]] bool writeRaw(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    [[nodiscard]] bool writeInteger(const QByteArray& section, const QByteArray& key, int value);
    // Several keys in one write of the file, so that a crash leaves all of them old or all of them new.
    struct Entry {
        QByteArray section, key, value;
    };
    [[nodiscard]] bool writeValues(const QList<Entry>& entries);
    // The same on what `read` found the file to hold, without reading it again.
    [[nodiscard]] bool writeValues(const Contents& read, const QList<Entry>& entries);

    // The file's encoding as it is now; a missing or unreadable file counts as code page 932.
    TextEncoding encoding() const;

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace settings
