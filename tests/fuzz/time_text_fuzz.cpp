// The time texts, for any record value 0..16777215, any text handed in as a record's hex digits, and any
// decimal text handed in as a total, against the shapes save/time_text.h documents.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "save/time_text.h"

namespace {

void checkRecord(std::uint32_t value) {
    const std::string hex = save::hexText(value);
    FUZZ_CHECK(hex.size() == 6);
    std::uint32_t back = 0;
    for (char c : hex) {
        FUZZ_CHECK(fuzz::isDigit(c) || (c >= 'A' && c <= 'F'));
        back = back * 16 + static_cast<std::uint32_t>(fuzz::isDigit(c) ? c - '0' : c - 'A' + 10);
    }
    FUZZ_CHECK(back == value);

    const std::string text = save::RecordTimeText(hex);
    fuzz::TimeParts t;
    FUZZ_CHECK(fuzz::splitTime(text, t));
    FUZZ_CHECK(t.minutes <= 16);
    std::string lower = hex;
    for (char& c : lower)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    FUZZ_CHECK(save::RecordTimeText(lower) == text);

    // The seconds are the leading decimal digits (two of a five-digit value, else up to three), the
    // thousandths the up to three digits after them, by position.
    const std::string decimal = std::to_string(value);
    const std::size_t lead = decimal.size() == 5 ? 2 : std::min<std::size_t>(3, decimal.size());
    FUZZ_CHECK(t.minutes * 60 + t.seconds == fuzz::decimalValue(std::string_view(decimal).substr(0, lead)));
    FUZZ_CHECK(t.thousandths == std::string_view(decimal).substr(lead, 3));
    // Exact where a record is a real time: value / 1000 seconds.
    if (value >= 10000 && value <= 999999) {
        FUZZ_CHECK(t.thousandths.size() == 3);
        FUZZ_CHECK(static_cast<std::uint32_t>((t.minutes * 60 + t.seconds) * 1000 + fuzz::decimalValue(t.thousandths)) == value);
    }
    if (value == 0) FUZZ_CHECK(text == "00'00\"");
}

void checkTotal(std::string_view digits) {
    const std::string text = save::TotalTimeText(digits);
    if (digits.size() != 6) {
        FUZZ_CHECK(text == save::kTotalNotComputable);
        return;
    }
    fuzz::TimeParts t;
    FUZZ_CHECK(fuzz::splitTime(text, t));
    FUZZ_CHECK(t.minutes * 60 + t.seconds == fuzz::decimalValue(digits.substr(0, 3)));
    FUZZ_CHECK(t.thousandths == digits.substr(3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // A record value from the first three bytes, as the save file holds it.
    if (size >= 3) checkRecord(data[0] | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16));

    // Any text in place of the hex digits: whatever leading hex digits it has make a value, and the text keeps
    // the shape, minutes at most 16.
    fuzz::TimeParts t;
    const std::string anyRecord = save::RecordTimeText(bytes);
    FUZZ_CHECK(fuzz::splitTime(anyRecord, t) && t.minutes <= 16);

    // The input as a decimal text, one digit per byte, of its own length.
    std::string digits(bytes);
    for (char& c : digits) c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    checkTotal(digits);
    // And as it stands: only decimal texts are documented, but nothing may crash on other bytes.
    (void)save::TotalTimeText(bytes);
    return 0;
}
