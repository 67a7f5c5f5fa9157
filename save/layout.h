// Where the game keeps what this program shows and changes inside DK4_save.dat.
// Every offset and mask of the save data is written here once; the reader and the writer take them from these
// tables, and the window names what it shows by the indices given here (cars, records, courses).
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
// A file far larger (over files::kLargestFile) is no save file either: it is neither loaded, copied nor restored.

inline constexpr int kYearMax = 10;

constexpr std::int64_t recordOffset(int record) { return kRecordAreaOffset + std::int64_t{kRecordSize} * record; }

// The cars, in save-file order; a car's place here is its index into kCarBits and into the ticks of a view
// and of the choices.
enum class Car {
    Corolla,
    P306Maxi,
    Kerolla,
    Stratos,
    St205,
    DeltaHf,
    Rally037,
    Delta16v,
    Abarth131,
    P205T16,
    P106Maxi,
    Alpine,
    Megane,
    St185,
    Evo3,
    Evo4,
    Impreza555,
    Evo,
    ImprezaWrc,
};
inline constexpr int kCarCount = 19;
constexpr std::size_t index(Car car) { return static_cast<std::size_t>(car); }

// The bit that makes a car available in the game.
struct CarBit {
    int byteIndex;  // index into kCarByteOffsets
    std::uint8_t mask;
};

// In Car order. Bits 3 and 4 of byte 0, bit 2 and 4..7 of byte 2 and bits 0..2 and 5..7 of byte 3 belong to no
// car: the game keeps them clear, and a write clears them too.
inline constexpr std::array<CarBit, kCarCount> kCarBits = {{
    {0, 0x01},  // Corolla
    {0, 0x02},  // P306Maxi
    {0, 0x04},  // Kerolla
    {0, 0x20},  // Stratos
    {0, 0x40},  // St205
    {0, 0x80},  // DeltaHf
    {1, 0x01},  // Rally037
    {1, 0x02},  // Delta16v
    {1, 0x04},  // Abarth131
    {1, 0x08},  // P205T16
    {1, 0x10},  // P106Maxi
    {1, 0x20},  // Alpine
    {1, 0x40},  // Megane
    {1, 0x80},  // St185
    {2, 0x01},  // Evo3
    {2, 0x02},  // Evo4
    {2, 0x08},  // Impreza555
    {3, 0x08},  // Evo
    {3, 0x10},  // ImprezaWrc
}};
static_assert(index(Car::ImprezaWrc) + 1 == kCarBits.size(), "every car has its bit");

// Records are numbered 0..kRecordCount-1 in file order: course c's lines 1..3 are records
// c * kRecordsPerCourse + 0..2, and the first of them is the course's best, shown again beside the total.
// Courses are numbered in that order too: DESERT, MOUNTAIN, SNOWY, RIVIERA.
constexpr std::size_t bestRecord(std::size_t course) { return course * std::size_t{kRecordsPerCourse}; }
static_assert(kRecordCount == kCourseCount * kRecordsPerCourse);

}  // namespace save
