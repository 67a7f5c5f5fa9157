// The journal's reader: any bytes as a journal lying beside a save file that holds a write cut off part-way, taken
// by the next open of that file. Holds: what the reader takes is a whole journal and written again gives the same
// bytes; the open never fails for what lies beside; the file changes only to the old bytes of a journal that was
// taken, and only from a mix of its old and new bytes; and anything but a whole journal is removed, unless its head
// names another file (it is then left for that file's look, and never read past that name).
//
// Input: the journal's bytes. The seeds are journals of the save file beside them, whole and cut short, for old
// bytes "AAAAAAAA" and new "BBBB"; the save file holds "BBBBAAAA", what a kill after the write and before the cut
// to the new length leaves.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"
#include "files/journal.h"
#include "fuzz_check.h"

namespace {

constexpr char kLeft[] = "BBBBAAAA";

// The path a journal's head names, when the head is whole: the mark, then the path after its length.
std::optional<std::string> namedIn(const std::string& bytes) {
    static constexpr std::string_view kMark = "mizutamaguruma in-place journal 1\n";
    if (bytes.size() < kMark.size() + 8 || bytes.compare(0, kMark.size(), kMark) != 0) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8; ++i) length |= std::uint64_t{static_cast<unsigned char>(bytes[kMark.size() + i])} << (8 * i);
    if (length > bytes.size() - kMark.size() - 8) return std::nullopt;
    return bytes.substr(kMark.size() + 8, static_cast<std::size_t>(length));
}

bool namesAnotherFile(const std::string& bytes, const std::string& save) {
    const auto path = namedIn(bytes);
    if (!path || files::nameOf(*path) == files::nameOf(save)) return false;
    const auto id = files::fileIdOf(save);
    return files::fileIdOf(*path) != id && files::fileIdOf(files::joinPath(files::folderOf(save), files::nameOf(*path))) != id;
}

std::string contents(const std::string& path) {
    files::OpenStatus status;
    const files::File file = files::File::openForReading(path, status);
    return files::readAll(file, 1 << 20).value_or(std::string("(unreadable)"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Journals are also looked for in the state folder: one of the run's own, never the user's.
    const std::string state = fuzz::scratchPath("state");
    std::filesystem::create_directories(state);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto entry = files::journal::parse(bytes);
    if (entry) FUZZ_CHECK(files::journal::text(*entry) == bytes);

    const std::string save = fuzz::scratchPath("DK4_save.dat");
    const std::string journal = files::journal::besidePath(save);
    fuzz::writeFile(save, kLeft, sizeof kLeft - 1);
    fuzz::writeFile(journal, bytes.data(), bytes.size());
    files::OpenStatus status;
    FUZZ_CHECK(files::openForCommand(save, files::Access::Read, status).isOpen());
    const std::string after = contents(save);
    if (after != kLeft) {
        FUZZ_CHECK(entry.has_value());
        FUZZ_CHECK(files::journal::isMix(kLeft, entry->oldBytes, entry->newBytes));
        FUZZ_CHECK(after == entry->oldBytes);
    }
    if (!entry && !namesAnotherFile(bytes, save)) FUZZ_CHECK(!std::filesystem::exists(journal));
    std::error_code ignored;
    std::filesystem::remove(journal, ignored);
    return 0;
}
