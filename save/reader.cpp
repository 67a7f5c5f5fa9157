#include "save/reader.h"

#include "save/file.h"
#include "save/layout.h"

namespace save {

ReadResult readSave(const std::string& path) {
    ReadResult result;
    OpenStatus opened;
    File file = File::openForReading(path, opened);
    if (opened != OpenStatus::Ok) {
        result.status = opened == OpenStatus::Missing ? ReadStatus::Missing : ReadStatus::CannotOpen;
        return result;
    }
    if (file.size() < kMinimumFileSize) {
        result.status = ReadStatus::TooShort;
        return result;
    }

    SaveValues& v = result.values;
    bool ok = true;
    for (int i = 0; i < kRecordCount && ok; ++i) {
        std::uint8_t b[kRecordSize];
        ok = file.readAt(recordOffset(i), b, sizeof b);
        v.records[static_cast<std::size_t>(i)] = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
    }
    ok = ok && file.readAt(kYearOffset, &v.year, 1);
    for (std::size_t i = 0; i < v.cars.size() && ok; ++i) ok = file.readAt(kCarByteOffsets[i], &v.cars[i], 1);
    for (std::size_t i = 0; i < v.superSs.size() && ok; ++i) ok = file.readAt(kSuperSsOffsets[i], &v.superSs[i], 1);
    file.close();

    // A read can still fail after a good open (an I/O error, or the file cut short meanwhile).
    result.status = ok ? ReadStatus::Ok : ReadStatus::CannotOpen;
    if (!ok) result.values = SaveValues{};
    return result;
}

}  // namespace save
