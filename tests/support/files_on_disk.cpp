#include "files_on_disk.h"

#include <fstream>
#include <iterator>

#include "save_image.h"

namespace testsupport {

namespace fs = std::filesystem;

void touch(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::set<std::wstring> namesIn(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().wstring());
    return names;
}

void linkToNothing(const fs::path& link) {
    std::error_code unsupported;
    fs::create_symlink(link.parent_path() / "gone.dat", link, unsupported);
}

bool makesSymbolicLinks(const fs::path& folder) {
    const fs::path probe = folder / ".symbolic-link-probe";
    std::error_code error;
    fs::create_symlink("nothing", probe, error);
    const bool made = !error && fs::is_symlink(fs::symlink_status(probe, error));
    fs::remove(probe, error);
    return made;
}

std::optional<files::FileStamp> stampOf(const fs::path& file) {
    files::OpenStatus status;
    return files::File::openForReading(utf8Path(file), status).stamp();
}

files::Capabilities capabilitiesOf(const fs::path& folder) { return files::capabilitiesOf(utf8Path(folder)); }

}  // namespace testsupport
