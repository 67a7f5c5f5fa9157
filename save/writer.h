// Writing the player's choices: seven bytes patched in place, and nothing else of the file touched.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "save/layout.h"
#include "save/reader.h"

namespace save {

struct Choices {
    std::array<bool, kCarCount> carTicks{};  // by Car
    bool superSs = false;
    int year = 0;  // written as its low 8 bits
    bool operator==(const Choices&) const = default;
};

// The choice area with the seven bytes built from the choices and the five between them as they are in
// `current`. The car bytes are built anew from the ticks, so bits that belong to no car are always cleared.
ChoiceArea composeChoiceArea(const Choices& choices, const ChoiceArea& current);
// Whether two choice areas hold the same seven bytes of choices, the five between them aside (the game may change
// those as it likes).
bool sameChoices(const ChoiceArea& a, const ChoiceArea& b);

enum class WriteStatus {
    Done,        // written and on the disk; from checkWritable: the file can take a write
    Missing,     // nothing at the path
    CannotOpen,  // not a regular file, or not writable
    Held,        // another program holds it open and lets no one write it (the game may be running)
    TooShort,    // not a save file: never lengthened
    Changed,     // the file no longer holds what was loaded (the game saved, or it was replaced, cut or removed)
    Failed,      // a read, write, flush or close failed
};

// Whether the file can take the player's choices: opened for update and closed again, nothing written.
WriteStatus checkWritable(const std::string& path);

struct WriteResult {
    WriteStatus status = WriteStatus::Failed;
    Snapshot written{};  // what the file now holds, when Done: the loaded bytes with the new choice area
};

// Opens the path again and writes the choices only when it is still the file that was loaded and still holds
// every byte the load read: one write of the twelve bytes, flushed to the disk before Done. The file is the one
// the game's own write would reach (files::seenPath): on Windows, where the game's write goes to a copy in the
// VirtualStore, that copy, made first of the loaded file.
WriteResult writeChoices(const std::string& path, const Snapshot& loaded, const Choices& choices);

// The modify command as the window runs it, its question included, so that anything else that runs it (the crash
// test's driver) runs exactly the same steps: the file looked at, the choices kept only for the file they were
// loaded from, the question, then the twelve bytes written in place and read back.
enum class ModifyOutcome {
    Done,          // written: `written` is what the file now holds
    NoSaveFile,    // nothing at the path
    NotWritable,   // no regular file, or one this user may not write
    Held,          // another program holds the file (the game may be running), or another copy of this one was at
                   // work on it for longer than a moment; nothing written
    NotASaveFile,  // too short for the layout
    LoadFirst,     // the choices were loaded from no file, or from another path: nothing asked or written
    NotAgreed,     // the player said no
    Changed,       // the file no longer holds what was loaded (the game saved, or it was replaced): nothing written
    Failed,        // a read, write, flush or close failed, or the file does not read back as written
};
struct ModifyResult {
    ModifyOutcome outcome = ModifyOutcome::Failed;
    Snapshot written{};  // when Done
};
// `loaded` is what the choices were loaded from when that was this same path, else nothing.
ModifyResult modifyCommand(const std::string& path, const Snapshot* loaded, const Choices& choices,
                           const std::function<bool()>& agreed);

}  // namespace save
