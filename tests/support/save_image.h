// Save files for tests, built in memory with every field at its named offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "save/layout.h"

namespace testsupport {

class SaveImage {
public:
    // Every byte outside the fields gets a pattern of its own, so a stray write shows in a whole-file compare.
    explicit SaveImage(std::size_t size = save::kMinimumFileSize);

    SaveImage& record(int index, std::uint32_t value);
    SaveImage& year(std::uint8_t value);
    SaveImage& car(int byteIndex, std::uint8_t value);
    SaveImage& cars(std::uint8_t value);  // all four car bytes
    SaveImage& superSs(std::uint8_t first, std::uint8_t second);
    SaveImage& byteAt(std::int64_t offset, std::uint8_t value);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void writeTo(const std::filesystem::path& path) const;
    void writeTo(const std::string& utf8) const;

private:
    std::vector<std::uint8_t> bytes_;
};

// The program takes paths as UTF-8 strings. These turn them into std::filesystem paths and back alike on every
// platform: on Windows a plain string is not read as UTF-8.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
std::vector<std::uint8_t> readFile(const std::string& utf8);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
