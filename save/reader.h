// Reading a save file: from a path to the values the window shows, or a clear reason why not.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "save/layout.h"

namespace save {

struct SaveValues {
    std::array<std::uint32_t, 12> records{};  // 0..16777215, thousandths of a second
    std::uint8_t year = 0;
    std::array<std::uint8_t, 4> cars{};
    std::array<std::uint8_t, 2> superSs{};
    // The twelve bytes the fields above came from, as read: what a later write checks the file against.
    ChoiceArea choiceArea{};
};

// The file a load read and every byte of it. A write goes only into that same file while it still holds those
// same bytes: equal choice bytes alone could belong to another save moved over the path since, and a file
// system may give a replacing file the same identity.
struct Snapshot {
    std::optional<files::FileId> id;
    std::array<std::uint8_t, kMinimumFileSize - kRecordAreaOffset> bytes{};  // from the first record on
    std::string whole;                                                       // the whole file
    ChoiceArea choiceArea() const;
    void setChoiceArea(const ChoiceArea& area);
};

enum class ReadStatus {
    Ok,
    Missing,     // nothing at the path, the empty path included
    CannotOpen,  // not a regular file, or the system refused to open or read it
    Held,        // another program holds it open and lets no one read it (the game may be running)
    TooShort,    // shorter than the layout: not a save file
    TooLarge,    // far larger than any save file: not one either
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    SaveValues values;  // meaningful only when status is Ok
    Snapshot snapshot;  // likewise
};

// Opens read-only the file the game reads through the path (files::seenPath: on Windows, its VirtualStore copy
// where it has one), reads every field at its absolute offset and closes; never changes a byte.
ReadResult readSave(const std::string& path);

}  // namespace save
