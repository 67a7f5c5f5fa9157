#include "save/writer.h"

#include "files/command_lock.h"
#include "files/files.h"

namespace save {
namespace {

WriteStatus openStatus(files::OpenStatus opened) {
    switch (opened) {
    case files::OpenStatus::Ok: return WriteStatus::Done;
    case files::OpenStatus::Missing: return WriteStatus::Missing;
    case files::OpenStatus::NotRegular:
    case files::OpenStatus::Refused: return WriteStatus::CannotOpen;
    case files::OpenStatus::Held:
    case files::OpenStatus::InUse: return WriteStatus::Held;
    case files::OpenStatus::Unsettled: return WriteStatus::Failed;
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
    // The file the game reads: a write goes into it, or, where the game's own write would first copy it into the
    // VirtualStore, into that copy, for which it needs only be a save file to copy.
    const bool copies = files::writeCopiesFirst(path);
    const auto seen = files::seenPath(path, files::Use::Read);
    if (!seen) return WriteStatus::CannotOpen;
    files::OpenStatus opened;
    files::File file = copies ? files::File::openForReading(*seen, opened) : files::File::openForUpdate(*seen, opened);
    if (opened != files::OpenStatus::Ok) return openStatus(opened);
    return file.size() < kMinimumFileSize ? WriteStatus::TooShort : WriteStatus::Done;
}

namespace {

// The VirtualStore's copy of the file the path names, holding every byte the load read, stands for the loaded
// file while that file is still the loaded one holding them: it is the copy the write made of it just now (or
// one the game made and has not written since).
bool isStoreCopyOfLoaded(const std::string& path, const std::string& target, const Snapshot& loaded) {
    if (target == path) return false;
    files::OpenStatus opened;
    const files::File file = files::File::openForReading(path, opened);
    return opened == files::OpenStatus::Ok && file.id() == loaded.id && files::readAll(file, files::kLargestFile) == loaded.whole;
}

}  // namespace

WriteResult writeChoices(const std::string& path, const Snapshot& loaded, const Choices& choices) {
    WriteResult result;
    // Where the game's own write goes (on Windows, its VirtualStore copy, made first where the game's write would
    // make it); a restore in place into it that was killed is put back by the open.
    const auto target = files::seenPath(path, files::Use::Write);
    if (!target) return result;
    files::OpenStatus opened;
    files::File file = files::openForCommand(*target, files::Access::Update, opened);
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
    const auto now = files::readAll(file, files::kLargestFile);
    if (!id || !now) return result;  // the system would not say what the file is or holds: Failed
    // Another file, or the same one cut, lengthened or written since the load: every byte is compared, as a
    // file moved over the path may even get the loaded file's identity back.
    if (*now != loaded.whole || (*id != loaded.id && !isStoreCopyOfLoaded(path, *target, loaded))) {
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
        result.written.id = id;  // the store's copy, when the write made one
        result.written.setChoiceArea(area);
    }
    return result;
}

ModifyResult modifyCommand(const std::string& path, const Snapshot* loaded, const Choices& choices,
                           const std::function<bool()>& agreed) {
    ModifyResult result;
    // From the first look at the file to the read back, no other copy of the program acts on it: its modify could
    // otherwise pass the same comparison and write over this one, both said done.
    files::LockStatus locked;
    const files::CommandLock lock = files::lockForCommand(path, locked);
    if (locked != files::LockStatus::Held) {
        result.outcome = locked == files::LockStatus::Busy ? ModifyOutcome::Held : ModifyOutcome::Failed;
        return result;
    }
    switch (checkWritable(path)) {
    case WriteStatus::Missing: result.outcome = ModifyOutcome::NoSaveFile; return result;
    case WriteStatus::CannotOpen: result.outcome = ModifyOutcome::NotWritable; return result;
    case WriteStatus::Held: result.outcome = ModifyOutcome::Held; return result;
    case WriteStatus::TooShort: result.outcome = ModifyOutcome::NotASaveFile; return result;
    default: break;  // writable: a check writes nothing, so it has nothing else to report
    }
    // The choices belong to the file they were loaded from; into any other they would write blanks or another
    // file's cars.
    if (!loaded) {
        result.outcome = ModifyOutcome::LoadFirst;
        return result;
    }
    if (!agreed()) {
        result.outcome = ModifyOutcome::NotAgreed;
        return result;
    }
    WriteResult written = writeChoices(path, *loaded, choices);
    switch (written.status) {
    case WriteStatus::Done:
        result.outcome = ModifyOutcome::Done;
        result.written = std::move(written.written);
        return result;
    case WriteStatus::Changed: result.outcome = ModifyOutcome::Changed; return result;
    case WriteStatus::Held: result.outcome = ModifyOutcome::Held; return result;
    default: result.outcome = ModifyOutcome::Failed; return result;
    }
}

bool sameChoices(const ChoiceArea& a, const ChoiceArea& b) {
    if (a[choiceAreaIndex(kYearOffset)] != b[choiceAreaIndex(kYearOffset)]) return false;
    for (const std::int64_t offset : kCarByteOffsets)
        if (a[choiceAreaIndex(offset)] != b[choiceAreaIndex(offset)]) return false;
    for (const std::int64_t offset : kSuperSsOffsets)
        if (a[choiceAreaIndex(offset)] != b[choiceAreaIndex(offset)]) return false;
    return true;
}

}  // namespace save
