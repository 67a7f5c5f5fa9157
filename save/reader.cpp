#include "save/reader.h"

#include "save/file.h"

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
    std::array<std::uint8_t, kRecordCount * kRecordSize> records;
    bool ok = file.readAt(kRecordAreaOffset, records.data(), records.size()) &&
              file.readAt(kChoiceAreaOffset, v.choiceArea.data(), v.choiceArea.size());
    file.close();
    // A read can still fail after a good open (an I/O error, or the file cut short meanwhile).
    if (!ok) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }

    for (std::size_t i = 0; i < v.records.size(); ++i) {
        const std::uint8_t* b = &records[i * kRecordSize];
        v.records[i] = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
    }
    v.year = v.choiceArea[choiceAreaIndex(kYearOffset)];
    for (std::size_t i = 0; i < v.cars.size(); ++i) v.cars[i] = v.choiceArea[choiceAreaIndex(kCarByteOffsets[i])];
    for (std::size_t i = 0; i < v.superSs.size(); ++i) v.superSs[i] = v.choiceArea[choiceAreaIndex(kSuperSsOffsets[i])];
    result.status = ReadStatus::Ok;
    return result;
}

}  // namespace save
