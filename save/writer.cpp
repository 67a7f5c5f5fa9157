#include "save/writer.h"

#include "files/files.h"

namespace save {
namespace {

WriteStatus openStatus(files::OpenStatus opened) {
    switch (opened) {
    case files::OpenStatus::Ok: return WriteStatus::Done;
    case files::OpenStatus::Missing: return WriteStatus::Missing;
    case files::OpenStatus::NotRegular:
    case files::OpenStatus::Refused: return WriteStatus::CannotOpen;
    case files::OpenStatus::Held: return WriteStatus::Held;
    }
    return WriteStatus::CannotOpen;
}

}  // namespace

ChoiceArea composeChoiceArea(const Choices& choices, const ChoiceArea& current) {
    ChoiceArea area = current;
    for (const std::int64_t offset : kCarByteOffsets) area[choiceAreaIndex(offset)] = 0;
    for (std::size_t i = 0; i < kCarBits.size(); ++i)
        if (choices.carTicks[i]) area[choiceAreaIndex(kCarByteOffsets[static_cast<std::size_t>(kCarBits[i].byteIndex)])] |= kCarBits[i].mask;
    for (const std::int64_t offset : kSuperSsOffsets) area[choiceAreaIndex(offset)] = choices.superSs ? 0xFF : 0x00;
    area[choiceAreaIndex(kYearOffset)] = static_cast<std::uint8_t>(choices.year & 0xFF);
    return area;
}

WriteStatus checkWritable(const std::string& path) {
    files::OpenStatus opened;
    files::File file = files::File::openForUpdate(path, opened);
    if (opened != files::OpenStatus::Ok) return openStatus(opened);
    return file.size() < kMinimumFileSize ? WriteStatus::TooShort : WriteStatus::Done;
}

WriteResult writeChoices(const std::string& path, const Snapshot& loaded, const Choices& choices) {
    WriteResult result;
    if (!files::recoverInPlaceWrite(path)) return result;
    files::OpenStatus opened;
    files::File file = files::File::openForUpdate(path, opened);
    // Gone, or something else in its place since the load: not the file the window shows.
    if (opened == files::OpenStatus::Missing || opened == files::OpenStatus::NotRegular) {
        result.status = WriteStatus::Changed;
        return result;
    }
    if (opened != files::OpenStatus::Ok) {
        result.status = openStatus(opened);
        return result;
    }
    const auto id = file.id();
    const auto now = files::readAll(file, kLargestFile);
    if (!id || !now) return result;  // the system would not say what the file is or holds: Failed
    // Another file, or the same one cut, lengthened or written since the load: every byte is compared, as a
    // file moved over the path may even get the loaded file's identity back.
    if (*id != loaded.id || *now != loaded.whole) {
        result.status = WriteStatus::Changed;
        return result;
    }
    const ChoiceArea area = composeChoiceArea(choices, loaded.choiceArea());
    bool ok = file.writeAt(kChoiceAreaOffset, area.data(), area.size()) && file.sync();
    // Read back: a write the system took but did not keep is no modify.
    ChoiceArea kept{};
    ok = ok && file.readAt(kChoiceAreaOffset, kept.data(), kept.size()) && kept == area;
    ok = file.close() && ok;
    if (ok) {
        result.status = WriteStatus::Done;
        result.written = loaded;
        result.written.setChoiceArea(area);
    }
    return result;
}

}  // namespace save
