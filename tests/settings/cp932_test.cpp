// Code page 932 on both platforms: ICU's table on Linux and the Windows API's on Windows must give the same
// answers, since a settings file written on one is read on the other. The same table runs on both.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "settings/cp932.h"
#include "settings/profile_file.h"

namespace {

namespace cp932 = settings::cp932;

// Space-separated hex of the bytes, so a failing message names the exact sequence.
std::string hex(QByteArrayView bytes) { return QByteArray(bytes.data(), bytes.size()).toHex(' ').toStdString(); }
// Prints each UTF-16 unit as four hex digits, since replacement characters and surrogates print
// unreadably as text.
std::string units(const QString& text) {
    std::string out;
    for (const QChar c : text) out += QString::asprintf("%04X ", c.unicode()).toStdString();
    return out;
}

TEST(Cp932, CharactersBothWays) {
    const struct {
        const char* what;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"wave dash as Windows has it", QStringLiteral("～"), "\x81\x60"},
        {"backslash stays a backslash", QStringLiteral("C:\\Games\\"), "C:\\Games\\"},
        {"a kanji whose trail byte is a backslash", QStringLiteral("表\\"), "\x95\x5c\\"},
        {"half-width katakana", QStringLiteral("ｾｰﾌﾞ"), "\xbe\xb0\xcc\xde"},
        {"a Japanese path", QStringLiteral("D:\\ゲーム\\砂DK4_save.dat"), "D:\\\x83\x51\x81\x5b\x83\x80\\\x8d\xbb" "DK4_save.dat"},
        {"double-width minus and parallel", QStringLiteral("－∥"), "\x81\x7c\x81\x61"},
        {"NEC's circled one", QStringLiteral("①"), "\x87\x40"},
        {"an IBM extension kanji", QStringLiteral("纊"), "\xfa\x5c"},
        {"the user-defined area", QString(QChar(0xE000)), "\xf0\x40"},
        {"control codes are themselves", QStringLiteral("\x01\x1a\x1c\x7f\t"), "\x01\x1a\x1c\x7f\t"},
        {"nothing", QString(), ""},
    };
    // Each case goes through both the cp932 functions and the profile ones, so the two layers must
    // give the same bytes and text, and fitsCp932 must agree that the text encodes.
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.text), c.bytes) << c.what;
        EXPECT_EQ(cp932::decode(c.bytes), c.text) << c.what;
        EXPECT_EQ(settings::profile::toCp932(c.text), c.bytes) << c.what;
        EXPECT_EQ(settings::profile::fromCp932(c.bytes), c.text) << c.what;
        EXPECT_TRUE(settings::profile::fitsCp932(c.text)) << c.what;
    }
    // The NEC-selected copy of an IBM kanji reads as the same character, which is written in IBM's place.
    EXPECT_EQ(cp932::decode("\xed\x40"), QStringLiteral("纊"));
}

// Encoding must fail as a whole, while the lossy form puts one '?' per character: the emoji's
// surrogate pair gives one '?', not two.
TEST(Cp932, WhatDoesNotFit) {
    const struct {
        const char* what;
        QString text;
        QByteArray lossy;
    } cases[] = {
        {"hangul", QStringLiteral("C:\\한국"), "C:\\??"},
        {"the yen sign (Windows' best fit would make it a backslash)", QStringLiteral("¥1"), "?1"},
        {"the JIS wave dash", QString(QChar(0x301C)), "?"},
        {"an emoji is one character", QStringLiteral("a😀b"), "a?b"},
        {"a lone surrogate", QStringLiteral("a") + QChar(0xD83D), "a?"},
        {"C1 control", QString(QChar(0x0080)), "?"},
        {"a private character Windows writes as A0", QString(QChar(0xF8F0)), "?"},
        {"a private character ICU writes as another's bytes", QString(QChar(0xF86F)), "?"},
        {"the replacement character", QString(QChar(0xFFFD)), "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.text), std::nullopt) << c.what;
        EXPECT_FALSE(settings::profile::fitsCp932(c.text)) << c.what;
        EXPECT_EQ(cp932::encodeLossy(c.text), c.lossy) << c.what;
    }
}

// Decoding must fail as a whole, while the lossy form gives U+FFFD per bad unit. A lead byte
// before a byte that cannot trail yields one replacement and the next byte is read afresh, whereas
// a well-formed pair no table names takes both bytes with it.
TEST(Cp932, BytesThatAreNoCharacter) {
    const QString bad{QChar(QChar::ReplacementCharacter)};
    const struct {
        const char* what;
        QByteArray bytes;
        QString lossy;
    } cases[] = {
        {"a lone lead byte at the end", "ab\x81", QStringLiteral("ab") + bad},
        {"a lead byte before a byte that cannot trail", "\x81 x", bad + QStringLiteral(" x")},
        {"a lead byte before a line end", "\x81\r\n", bad + QStringLiteral("\r\n")},
        {"a pair no table names", "\x85\x40\x8d\xbb", bad + QStringLiteral("砂")},
        {"bytes Windows maps to private characters", QByteArray("\x80\xa0\xfd\xfe\xff", 5), QString(5, bad[0])},
        {"a pair among good ones", "\x83\x51\xfc\xfc\x83\x51", QStringLiteral("ゲ") + bad + QStringLiteral("ゲ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::decode(c.bytes), std::nullopt) << c.what;
        EXPECT_EQ(cp932::decodeLossy(c.bytes), c.lossy) << c.what << ": " << units(cp932::decodeLossy(c.bytes));
    }
}

// Every character of the table, both ways, as one digest: any place where the two systems' tables differ
// changes it. It is the digest of Windows' table as seen through the rules above (ASCII itself, 80, A0 and
// FD..FF no characters, only exact round trips written).
TEST(Cp932, TheWholeTableIsWindowsOwn) {
    // The digest starts at a fixed value and folds in each accepted byte sequence and character,
    // so both which ones are accepted and what they map to change it.
    std::uint64_t digest = 1469598103934665603ull;
    // Folds v in as four bytes, lowest first: each is XORed in, then the digest is multiplied.
    const auto mix = [&digest](std::uint32_t v) {
        for (int i = 0; i < 4; ++i, v >>= 8) digest = (digest ^ (v & 0xFF)) * 1099511628211ull;
    };
    int decoded = 0, encoded = 0;
    // ASCII is left out; it is checked as itself elsewhere.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        // A trail of -1 stands for the byte alone; only a lead byte, 81 to 9F or E0 to FC, is also
        // tried with every trail byte 00 to FF.
        for (int trail = -1; trail <= (isLead ? 0xFF : -1); ++trail) {
            QByteArray bytes(1, static_cast<char>(lead));
            if (trail >= 0) bytes += static_cast<char>(trail);
            const auto text = cp932::decode(bytes);
            if (!text) continue;
            // Every accepted sequence must read as one UTF-16 unit, so front() is the whole
            // character.
            ASSERT_EQ(text->size(), 1) << hex(bytes);
            // For a single byte, trail & 0xFF is FF, so byte A1 mixes A1FF; that cannot match a
            // pair, since A1 is no lead byte.
            mix(static_cast<std::uint32_t>(lead << 8 | (trail & 0xFF)));
            mix(text->front().unicode());
            ++decoded;
        }
    }
    // Every BMP character from 80 up; surrogates are skipped, as a lone one never encodes.
    for (std::uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        const auto bytes = cp932::encode(QString(QChar(static_cast<char16_t>(u))));
        if (!bytes) continue;
        mix(u);
        for (const char b : *bytes) mix(static_cast<unsigned char>(b));
        ++encoded;
    }
    // More sequences decode than characters encode, since a copy such as ED 40 reads as a
    // character that is written with other bytes.
    EXPECT_EQ(decoded, 9667) << "characters read";
    EXPECT_EQ(encoded, 9269) << "characters written";
    EXPECT_EQ(digest, 7283843315260767789u);
}

}  // namespace
