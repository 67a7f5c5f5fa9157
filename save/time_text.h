// Time texts as the game's players know them: 02'03"045 for 123.045 seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace save {

// What the total shows when it has not exactly six decimal digits (UTF-8).
inline constexpr std::string_view kTotalNotComputable = "計算不能(T-T)";

// The time text of one record, given as six hex digits. The seconds come from the leading decimal digits of
// the value and the thousandths from the digits after them, by position: exact from 10000 to 999999, and
// odd but stable texts for shorter and longer values (0 gives 00'00").
std::string RecordTimeText(std::string_view hexText);
// The same text made from the record's value, without the hex text in between; the second form writes it over
// `text`, which a caption already in place can take without a new string.
std::string RecordTimeText(std::uint32_t value);
void writeRecordTimeText(std::string& text, std::uint32_t value);

// The time text of the total of the four course bests, given as its decimal text; kTotalNotComputable unless
// the total has exactly six digits.
std::string TotalTimeText(std::string_view decimalText);

// The six upper-case hex digits, zero-filled, in which a record is handed to RecordTimeText.
std::string hexText(std::uint32_t value);

}  // namespace save
