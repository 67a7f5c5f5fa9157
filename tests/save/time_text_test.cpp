/*
 * Checks the texts that record and total times become. save::hexText turns a number into six
 * upper-case hex digits, and save::RecordTimeText reads either that text or the number into
 * minutes, seconds and up to three more digits. save::TotalTimeText converts only an exactly
 * six-digit decimal text. A table pins the odd inputs, two exhaustive loops check values against
 * an independent formula or a shape, and a last test fixes the text given when a total cannot be
 * computed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "save/time_text.h"

namespace {

// One row per value: the number, the hex text it must become, and the time text that both readings
// must give.
struct TimeCase {
    std::uint32_t value;
    const char* hex;
    const char* text;
};

TEST(RecordTimeText, KnownValuesIncludingTheOddOnes) {
    // Worked: 123045 is 2 minutes (123045 / 60000), 3 seconds ((123045 / 1000) % 60) and 045
    // thousandths. Below 10000 the texts lose digits (999 gives 16'39" with none), and above
    // 999999 only the first six decimal digits count: 1234567 gives what 123456 gives.
    const TimeCase cases[] = {
        {10000, "002710", "00'10\"000"},  {12045, "002F0D", "00'12\"045"},  {59999, "00EA5F", "00'59\"999"},
        {60000, "00EA60", "01'00\"000"},  {75123, "012573", "01'15\"123"},  {99999, "01869F", "01'39\"999"},
        {100000, "0186A0", "01'40\"000"}, {123045, "01E0A5", "02'03\"045"}, {123456, "01E240", "02'03\"456"},
        {600000, "0927C0", "10'00\"000"}, {999999, "0F423F", "16'39\"999"}, {0, "000000", "00'00\""},
        {999, "0003E7", "16'39\""},       {1234, "0004D2", "02'03\"4"},     {9999, "00270F", "16'39\"9"},
        {1000000, "0F4240", "01'40\"000"}, {1234567, "12D687", "02'03\"456"}, {16777215, "FFFFFF", "02'47\"772"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(save::hexText(c.value), c.hex) << c.value;
        EXPECT_EQ(save::RecordTimeText(c.hex), c.text) << c.hex;
        // Reading the number and reading its hex text must agree, so a change to one path shows
        // against the other.
        EXPECT_EQ(save::RecordTimeText(c.value), c.text) << c.value;
    }
}

TEST(RecordTimeText, LowerCaseHexReadsAlike) {
    EXPECT_EQ(save::RecordTimeText("01e0a5"), save::RecordTimeText("01E0A5"));
    // FFFFFF in either case is 16777215, the largest value six hex digits hold.
    EXPECT_EQ(save::RecordTimeText("ffffff"), "02'47\"772");
}

// Independent of how the text is made: minutes, seconds and thousandths of value / 1000 seconds.
TEST(RecordTimeText, ExactForEveryValueFrom10000To999999) {
    char expected[32];
    // 990000 values, each checked against snprintf's own arithmetic rather than the table above.
    for (std::uint32_t v = 10000; v <= 999999; ++v) {
        std::snprintf(expected, sizeof expected, "%02u'%02u\"%03u", v / 60000, (v / 1000) % 60, v % 1000);
        const std::string got = save::RecordTimeText(save::hexText(v));
        // FAIL() ends the test at the first mismatch, so one broken rule reports once instead of
        // for every value after it.
        if (got != expected) FAIL() << "value " << v << ": got " << got << ", expected " << expected;
    }
}

// Every hex text a record can have gives mm'ss" and at most three digits, minutes at most 16.
TEST(RecordTimeText, EveryHexTextGivesTheDocumentedShape) {
    // All 16777216 values a six-hex-digit text can hold, including those the formula above does
    // not cover.
    for (std::uint32_t v = 0; v <= 0xFFFFFF; ++v) {
        const std::string t = save::RecordTimeText(save::hexText(v));
        // Length 6 to 9 is mm'ss" plus zero to three digits; t[3] from 0 to 5 keeps seconds below
        // 60; minutes stay at most 16, as 999 seconds is 16'39".
        const bool shape = t.size() >= 6 && t.size() <= 9 && std::isdigit(static_cast<unsigned char>(t[0])) &&
                           std::isdigit(static_cast<unsigned char>(t[1])) && t[2] == '\'' &&
                           t[3] >= '0' && t[3] <= '5' && std::isdigit(static_cast<unsigned char>(t[4])) && t[5] == '"' &&
                           (t.size() == 6 || t.find_first_not_of("0123456789", 6) == std::string::npos) &&
                           (t[0] - '0') * 10 + (t[1] - '0') <= 16;
        if (!shape) FAIL() << "value " << v << " gave " << t;
    }
}

TEST(TotalTimeText, SixDigitsGiveATimeAndEverythingElseCannotBeComputed) {
    const std::pair<const char*, std::string> cases[] = {
        {"100000", "01'40\"000"},
        {"123045", "02'03\"045"},
        {"999999", "16'39\"999"},
        {"358168", "05'58\"168"},
        {"0", std::string(save::kTotalNotComputable)},
        {"99999", std::string(save::kTotalNotComputable)},
        {"1000000", std::string(save::kTotalNotComputable)},
        {"67108860", std::string(save::kTotalNotComputable)},
    };
    // Only exactly six decimal digits convert: "99999" is one short and "1000000" one over.
    // Worked: "358168" is 358 seconds, which is 5'58", then 168.
    for (const auto& [total, text] : cases) EXPECT_EQ(save::TotalTimeText(total), text) << total;
    EXPECT_EQ(save::kTotalNotComputable, "計算不能(T-T)");
}

}  // namespace
