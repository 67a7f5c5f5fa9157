#include "save_image.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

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

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mizu-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
