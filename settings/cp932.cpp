#include "settings/cp932.h"

namespace settings::cp932 {
namespace {

bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool isKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

// How many bytes the character at `at` takes: 1 for ASCII, a half-width katakana or anything that is no
// character (with `valid` false), 2 for a lead byte with a trail byte.
qsizetype unitAt(QByteArrayView bytes, qsizetype at, bool& ascii, bool& valid) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    ascii = b < 0x80;
    valid = ascii || isKatakana(b);
    if (isLead(b) && at + 1 < bytes.size() && isTrail(static_cast<unsigned char>(bytes[at + 1]))) {
        valid = true;
        return 2;
    }
    return 1;
}

// A character that would come back as another (ICU encodes some private characters as a kanji's bytes) does
// not fit either.
std::optional<QByteArray> encodeExactly(QStringView run) {
    auto bytes = platform::encodeRun(run);
    if (!bytes) return std::nullopt;
    const auto back = decode(*bytes);
    if (!back || *back != run) return std::nullopt;
    return bytes;
}

qsizetype codePointLength(QStringView text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// Calls ascii(c) for each ASCII character and other(run) for each run of the others, in order, while they
// return true.
template <typename Ascii, typename Other>
bool forRuns(QStringView text, Ascii ascii, Other other) {
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].unicode() < 0x80) {
            if (!ascii(static_cast<char>(text[i].unicode()))) return false;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text[i].unicode() >= 0x80) ++i;
        if (!other(text.mid(start, i - start))) return false;
    }
    return true;
}

}  // namespace

std::optional<QByteArray> encode(QStringView text) {
    QByteArray out;
    const bool ok = forRuns(
        text, [&](char c) { out += c; return true; },
        [&](QStringView run) {
            const auto bytes = encodeExactly(run);
            if (bytes) out += *bytes;
            return bytes.has_value();
        });
    if (!ok) return std::nullopt;
    return out;
}

QByteArray encodeLossy(QStringView text) {
    QByteArray out;
    forRuns(
        text, [&](char c) { out += c; return true; },
        [&](QStringView run) {
            if (const auto bytes = encodeExactly(run)) {
                out += *bytes;
                return true;
            }
            for (qsizetype i = 0; i < run.size();) {
                const qsizetype n = codePointLength(run, i);
                out += encodeExactly(run.mid(i, n)).value_or(QByteArray("?"));
                i += n;
            }
            return true;
        });
    return out;
}

namespace {

// Decodes unit by unit, ASCII here and the rest in runs through the system; `lost` is called for a unit that
// is no character and says whether to go on.
template <typename Lost>
bool decodeUnits(QByteArrayView bytes, QString& out, Lost lost) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        bool ascii = false, valid = false;
        qsizetype n = unitAt(bytes, i, ascii, valid);
        if (ascii) {
            out += QChar(static_cast<char16_t>(bytes[i]));
            ++i;
            continue;
        }
        if (!valid) {
            if (!lost()) return false;
            ++i;
            continue;
        }
        // A run of whole characters of the code page, for one call of the system's converter.
        const qsizetype start = i;
        do {
            i += n;
            if (i >= bytes.size()) break;
            n = unitAt(bytes, i, ascii, valid);
        } while (!ascii && valid);
        const QByteArrayView run = bytes.sliced(start, i - start);
        if (const auto text = platform::decodeRun(run)) {
            out += *text;
            continue;
        }
        // One of them is no character (a pair no table names): find which, one by one.
        for (qsizetype j = 0; j < run.size();) {
            const qsizetype m = unitAt(run, j, ascii, valid);
            if (const auto one = platform::decodeRun(run.sliced(j, m))) out += *one;
            else if (!lost()) return false;
            j += m;
        }
    }
    return true;
}

}  // namespace

std::optional<QString> decode(QByteArrayView bytes) {
    QString out;
    if (!decodeUnits(bytes, out, [] { return false; })) return std::nullopt;
    return out;
}

QString decodeLossy(QByteArrayView bytes) {
    QString out;
    decodeUnits(bytes, out, [&out] {
        out += QChar(QChar::ReplacementCharacter);
        return true;
    });
    return out;
}

}  // namespace settings::cp932
