// Where the game keeps what this program shows and changes inside DK4_save.dat.
// Every offset, mask and control name of the save data is written here once; the reader, the writer and
// the window all take them from these tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace save {

// Twelve time records, three bytes each, little-endian, course after course.
inline constexpr std::int64_t kRecordAreaOffset = 26708;  // 0x6854
inline constexpr int kRecordSize = 3;
inline constexpr int kRecordCount = 12;
inline constexpr int kRecordsPerCourse = 3;
inline constexpr int kCourseCount = 4;

inline constexpr std::int64_t kYearOffset = 29364;  // 0x72B4
inline constexpr std::array<std::int64_t, 4> kCarByteOffsets = {29368, 29369, 29370, 29371};  // 0x72B8..
inline constexpr std::array<std::int64_t, 2> kSuperSsOffsets = {29374, 29375};                 // 0x72BE..

// The year byte, the car bytes and the Super SS bytes lie in twelve bytes, with five bytes of the game's own
// between them. Read and written as one, so a write never lands half and the loaded state can be compared.
inline constexpr std::int64_t kChoiceAreaOffset = kYearOffset;
inline constexpr std::size_t kChoiceAreaSize = 12;
using ChoiceArea = std::array<std::uint8_t, kChoiceAreaSize>;
constexpr std::size_t choiceAreaIndex(std::int64_t offset) { return static_cast<std::size_t>(offset - kChoiceAreaOffset); }

// The highest offset in use is 29375, so anything shorter cannot be a save file.
inline constexpr std::int64_t kMinimumFileSize = 29376;  // 0x72C0
// A save file is about 30 KB. A file far larger is no save file: it is neither loaded, copied nor restored (a
// copy of gigabytes would hold the window for many seconds and fill the disk).
inline constexpr std::int64_t kLargestFile = std::int64_t{16} << 20;

inline constexpr int kYearMax = 10;

constexpr std::int64_t recordOffset(int record) { return kRecordAreaOffset + std::int64_t{kRecordSize} * record; }

// One car check box and the bit that makes that car available in the game.
struct CarBit {
    std::string_view box;  // the check box's object name
    int byteIndex;         // index into kCarByteOffsets
    std::uint8_t mask;
};

inline constexpr int kCarCount = 19;

// In save-file order. Bits 3 and 4 of byte 0, bit 2 and 4..7 of byte 2 and bits 0..2 and 5..7 of byte 3
// belong to no car: the game keeps them clear, and a write clears them too.
inline constexpr std::array<CarBit, kCarCount> kCarBits = {{
    {"COROLLA_Box", 0, 0x01},
    {"P306MAXI_Box", 0, 0x02},
    {"Kerolla_Box", 0, 0x04},
    {"STRA_Box", 0, 0x20},
    {"ST205_Box", 0, 0x40},
    {"DELTAHF_Box", 0, 0x80},
    {"L037_Box", 1, 0x01},
    {"DELTA16V_Box", 1, 0x02},
    {"FIAT_Box", 1, 0x04},
    {"P205T16_Box", 1, 0x08},
    {"P106MAXI_Box", 1, 0x10},
    {"ALPINE_Box", 1, 0x20},
    {"MEGANE_Box", 1, 0x40},
    {"ST185_Box", 1, 0x80},
    {"EVO3_Box", 2, 0x01},
    {"EVO4_Box", 2, 0x02},
    {"IMPREZA555_Box", 2, 0x08},
    {"EVO_Box", 3, 0x08},
    {"ImprezaWRC_Box", 3, 0x10},
}};

// Which label shows each record; the first record of a course is its best and is shown again beside the total.
struct RecordPlace {
    std::string_view course;
    int line;  // 1..3
    std::string_view label;
};

inline constexpr std::array<RecordPlace, kRecordCount> kRecordPlaces = {{
    {"DESERT", 1, "D1_Label"},
    {"DESERT", 2, "D2_Label"},
    {"DESERT", 3, "D3_Label"},
    {"MOUNTAIN", 1, "M1_Label"},
    {"MOUNTAIN", 2, "M2_Label"},
    {"MOUNTAIN", 3, "M3_Label"},
    {"SNOWY", 1, "S1_Label"},
    {"SNOWY", 2, "S2_Label"},
    {"SNOWY", 3, "S3_Label"},
    {"RIVIERA", 1, "R1_Label"},
    {"RIVIERA", 2, "R2_Label"},
    {"RIVIERA", 3, "R3_Label"},
}};

// The course bests beside the total, in course order; course c's best is record c * kRecordsPerCourse.
inline constexpr std::array<std::string_view, kCourseCount> kBestLabels = {"DBLabel", "MBLabel", "SBLabel",
                                                                           "RBLabel"};
inline constexpr std::string_view kTotalLabel = "TOTALLabel";
inline constexpr std::string_view kSuperSsBox = "SSS_Box";

}  // namespace save
