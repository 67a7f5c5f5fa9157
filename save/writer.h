// Writing the player's choices: seven bytes patched in place, and nothing else of the file touched.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "save/file.h"
#include "save/layout.h"

namespace save {

struct Choices {
    std::array<bool, kCarCount> carTicks{};  // in kCarBits order
    bool superSs = false;
    int year = 0;  // written as its low 8 bits
};

// One byte to write and where, in the order they go to the file.
struct BytePatch {
    std::int64_t offset;
    std::uint8_t value;
};

// The car bytes are built anew from the ticks, so bits that belong to no car are always cleared.
std::array<BytePatch, 7> composePatches(const Choices& choices);

// Where the bytes go; the file in the program, a recorder or a failing target in tests.
class ByteTarget {
public:
    virtual ~ByteTarget() = default;
    virtual bool writeAt(std::int64_t offset, std::uint8_t value) = 0;
    virtual bool sync() = 0;
    virtual bool close() = 0;
};

// Writes every patch, flushes to the disk and closes; true only when every step succeeded. The target is
// closed even after a failure.
bool writePatches(ByteTarget& target, const std::array<BytePatch, 7>& patches);

enum class WriteStatus {
    Done,        // written and on the disk; from open: opened and ready to write
    Missing,     // nothing at the path
    CannotOpen,  // not a regular file, or not writable
    TooShort,    // not a save file: never lengthened
    Failed,      // a write, flush or close failed
};

// Opened before the player is asked, as the file is held while the question stands; then either written or
// closed untouched.
class SaveWriter {
public:
    static SaveWriter open(const std::string& path, WriteStatus& status);
    WriteStatus write(const Choices& choices);
    void cancel();

private:
    File file_;
};

}  // namespace save
