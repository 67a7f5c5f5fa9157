#include "save/time_text.h"

#include <cstdint>
#include <cstdio>

namespace save {
namespace {

int digitsValue(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

std::string timeText(int wholeSeconds, std::string_view thousandths) {
    char head[16];
    std::snprintf(head, sizeof head, "%02d'%02d\"", wholeSeconds / 60, wholeSeconds % 60);
    std::string text(head);
    text += thousandths;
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

std::string RecordTimeText(std::string_view hexText) {
    const std::string decimal = std::to_string(parseHex(hexText));
    const std::string_view d = decimal;
    if (d.size() == 5) {
        // Two digits of seconds; below "60" they are shown as they stand, from "60" on they carry into minutes.
        const std::string_view lead = d.substr(0, 2);
        if (lead < std::string_view("60")) return std::string("00'") + std::string(lead) + "\"" + std::string(d.substr(2, 3));
        return timeText(digitsValue(lead), d.substr(2, 3));
    }
    const std::string_view thousandths = d.size() > 3 ? d.substr(3, 3) : std::string_view();
    return timeText(digitsValue(d.substr(0, 3)), thousandths);
}

std::string TotalTimeText(std::string_view decimalText) {
    if (decimalText.size() != 6) return std::string(kTotalNotComputable);
    return timeText(digitsValue(decimalText.substr(0, 3)), decimalText.substr(3, 3));
}

std::string hexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value & 0xFFFFFFu));
    return text;
}

}  // namespace save
