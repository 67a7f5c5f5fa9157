#include "save/reader.h"

#include <algorithm>

#include "files/files.h"

namespace save {

static_assert(kChoiceAreaOffset + std::int64_t{kChoiceAreaSize} == kMinimumFileSize && kRecordAreaOffset < kChoiceAreaOffset,
              "the values lie between the first record and the end of the file's known part");

namespace {
constexpr std::size_t kChoiceAreaAt = kChoiceAreaOffset - kRecordAreaOffset;
}

ChoiceArea Snapshot::choiceArea() const {
    ChoiceArea area;
    std::copy_n(bytes.begin() + kChoiceAreaAt, area.size(), area.begin());
    return area;
}

void Snapshot::setChoiceArea(const ChoiceArea& area) {
    std::copy(area.begin(), area.end(), bytes.begin() + kChoiceAreaAt);
    if (whole.size() >= static_cast<std::size_t>(kMinimumFileSize))
        std::copy(area.begin(), area.end(), whole.begin() + static_cast<std::ptrdiff_t>(kChoiceAreaOffset));
}

ReadResult readSave(const std::string& path) {
    ReadResult result;
    // The file the game reads through the path (on Windows, its VirtualStore copy where it has one); a restore in
    // place into it that was killed is put back by the open.
    const auto seen = files::seenPath(path, files::Use::Read);
    if (!seen) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    files::OpenStatus opened;
    files::File file = files::openForCommand(*seen, files::Access::Read, opened);
    if (opened != files::OpenStatus::Ok) {
        result.status = opened == files::OpenStatus::Missing ? ReadStatus::Missing
                        : opened == files::OpenStatus::Held || opened == files::OpenStatus::InUse ? ReadStatus::Held
                                                             : ReadStatus::CannotOpen;
        return result;
    }
    // The whole file, kept so that a later modify writes only into a file that still holds every byte of it.
    const std::int64_t size = file.size();
    if (size < 0) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    if (size < kMinimumFileSize || size > files::kLargestFile) {
        result.status = size < kMinimumFileSize ? ReadStatus::TooShort : ReadStatus::TooLarge;
        return result;
    }
    auto whole = files::readAll(file, files::kLargestFile);
    // A read can also fail after a good open: an I/O error, or the file cut short meanwhile.
    if (!whole || whole->size() < static_cast<std::size_t>(kMinimumFileSize)) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    result.snapshot.id = file.id();
    file.close();
    if (!result.snapshot.id) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    auto& span = result.snapshot.bytes;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(whole->data()) + kRecordAreaOffset, span.size(), span.begin());
    result.snapshot.whole = std::move(*whole);

    SaveValues& v = result.values;
    const std::uint8_t* records = span.data();
    const std::uint8_t* choices = span.data() + (kChoiceAreaOffset - kRecordAreaOffset);
    std::copy(choices, choices + v.choiceArea.size(), v.choiceArea.begin());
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
