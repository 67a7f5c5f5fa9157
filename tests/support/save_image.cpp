#include "save_image.h"

#include <fstream>
#include <random>
#include <stdexcept>
#ifndef _WIN32
#include <stdlib.h>  // mkdtemp
#endif

namespace testsupport {

SaveImage::SaveImage(std::size_t size) : bytes_(size) {
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes_) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
}

SaveImage& SaveImage::byteAt(std::int64_t offset, std::uint8_t value) {
    bytes_.at(static_cast<std::size_t>(offset)) = value;
    return *this;
}

SaveImage& SaveImage::record(int index, std::uint32_t value) {
    const std::int64_t at = save::recordOffset(index);
    byteAt(at, static_cast<std::uint8_t>(value));
    byteAt(at + 1, static_cast<std::uint8_t>(value >> 8));
    return byteAt(at + 2, static_cast<std::uint8_t>(value >> 16));
}

SaveImage& SaveImage::year(std::uint8_t value) { return byteAt(save::kYearOffset, value); }

SaveImage& SaveImage::car(int byteIndex, std::uint8_t value) {
    return byteAt(save::kCarByteOffsets.at(static_cast<std::size_t>(byteIndex)), value);
}

SaveImage& SaveImage::cars(std::uint8_t value) {
    for (int i = 0; i < 4; ++i) car(i, value);
    return *this;
}

SaveImage& SaveImage::superSs(std::uint8_t first, std::uint8_t second) {
    byteAt(save::kSuperSsOffsets[0], first);
    return byteAt(save::kSuperSsOffsets[1], second);
}

void SaveImage::writeTo(const std::filesystem::path& path) const { writeFile(path, bytes_); }

void SaveImage::writeTo(const std::string& utf8) const { writeFile(fsPath(utf8), bytes_); }

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> readFile(const std::string& utf8) { return readFile(fsPath(utf8)); }

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifndef _WIN32
namespace {
// Each test process keeps the journals of its in-place writes in a state folder of its own, made the first time a
// test makes a folder and left behind with the system's temporary files; a test that asks for another sets its
// own. Test processes that ctest runs side by side would otherwise meet in the user's one.
void useOwnStateFolder() {
    static const bool set = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "mizu-state-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) return false;
        return ::setenv("XDG_STATE_HOME", folder.c_str(), 1) == 0;
    }();
    (void)set;
}
}  // namespace
#endif

TempDir::TempDir() {
#ifndef _WIN32
    useOwnStateFolder();
#endif
    // A random name, tried until one is free: making a folder that is already there fails, on every platform.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("mizu-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);  // this user's alone
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free name for a test folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Windows deletes no file that carries the read-only attribute, and a folder a test left without its write
    // bit keeps its names. Links are not followed: what they name may lie outside the folder.
    std::filesystem::recursive_directory_iterator entry(path_, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && entry != std::filesystem::recursive_directory_iterator(); entry.increment(ec))
        if (std::error_code kind; !entry->is_symlink(kind))
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add, kind);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
