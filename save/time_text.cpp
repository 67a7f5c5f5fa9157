#include "save/time_text.h"

#include <charconv>
#include <cstdint>

namespace save {
namespace {

int digitsValue(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// At least two digits, as "%02d" writes them; wholeSeconds is at most 999, so minutes are at most 16. Written
// by hand into one buffer: the window shows sixteen of these texts per load, and printf's machinery cost more
// than reading the file.
char* twoDigits(char* out, int n) {
    if (n >= 100) *out++ = static_cast<char>('0' + n / 100 % 10);
    *out++ = static_cast<char>('0' + n / 10 % 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

// Replaces `text` with the time; the texts are short enough to live inside the string, so nothing is allocated.
void writeTimeText(std::string& text, int wholeSeconds, std::string_view thousandths) {
    char buffer[16];
    char* end = twoDigits(buffer, wholeSeconds / 60);
    *end++ = '\'';
    end = twoDigits(end, wholeSeconds % 60);
    *end++ = '"';
    for (char c : thousandths.substr(0, 3)) *end++ = c;
    text.assign(buffer, end);
}

std::string timeText(int wholeSeconds, std::string_view thousandths) {
    std::string text;
    writeTimeText(text, wholeSeconds, thousandths);
    return text;
}

// Hex digits in either case; anything else ends the number (only six hex digits ever reach us).
std::uint32_t parseHex(std::string_view text) {
    std::uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

}  // namespace

std::string RecordTimeText(std::string_view hexText) { return RecordTimeText(parseHex(hexText)); }

std::string RecordTimeText(std::uint32_t value) {
    std::string text;
    writeRecordTimeText(text, value);
    return text;
}

void writeRecordTimeText(std::string& text, std::uint32_t value) {
    char digits[16];
    const std::string_view d(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
    // Five digits have two of seconds; below 60 they stand as they are, from 60 on they carry into minutes.
    if (d.size() == 5) return writeTimeText(text, digitsValue(d.substr(0, 2)), d.substr(2, 3));
    const std::string_view thousandths = d.size() > 3 ? d.substr(3, 3) : std::string_view();
    writeTimeText(text, digitsValue(d.substr(0, 3)), thousandths);
}

std::string TotalTimeText(std::string_view decimalText) {
    if (decimalText.size() != 6) return std::string(kTotalNotComputable);
    return timeText(digitsValue(decimalText.substr(0, 3)), decimalText.substr(3, 3));
}

std::string hexText(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(6, '0');
    for (int i = 5; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace save
