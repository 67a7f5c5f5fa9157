// Writes the seed corpus of every fuzz target, made in code: `fuzz_seeds FOLDER` fills FOLDER/<target>/.
// Regression inputs a fuzzer once found are kept as files beside the targets instead.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "save/layout.h"
#include "save_image.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    testsupport::writeFile(folder / name, bytes);
}

void put(const fs::path& folder, const std::string& name, const std::string& text) {
    put(folder, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Section times in thousandths, best first, as a player's file holds them.
constexpr std::uint32_t kTimes[save::kRecordCount] = {75123, 76480, 78002, 123045, 125310, 126999,
                                                      100000, 101250, 104870, 60000, 61345, 62210};

testsupport::SaveImage playersFile(std::size_t size) {
    testsupport::SaveImage image(size);
    for (int i = 0; i < save::kRecordCount; ++i) image.record(i, kTimes[i]);
    image.year(4).car(0, 0x41).car(1, 0x03).car(2, 0x01).car(3, 0x10).superSs(1, 1);
    return image;
}

// The fields alone, records then the choice area: what the save target places into a whole file.
std::vector<std::uint8_t> fieldsOf(const testsupport::SaveImage& image) {
    const auto& b = image.bytes();
    std::vector<std::uint8_t> fields(b.begin() + save::kRecordAreaOffset,
                                     b.begin() + save::kRecordAreaOffset + save::kRecordCount * save::kRecordSize);
    fields.insert(fields.end(), b.begin() + save::kChoiceAreaOffset,
                  b.begin() + save::kChoiceAreaOffset + static_cast<std::int64_t>(save::kChoiceAreaSize));
    return fields;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];

    const fs::path saves = out / "save_file";
    const std::size_t minimum = static_cast<std::size_t>(save::kMinimumFileSize);
    put(saves, "players_file", playersFile(minimum).bytes());
    put(saves, "players_file_larger", playersFile(32768).bytes());
    std::vector<std::uint8_t> cut = playersFile(minimum).bytes();
    cut.pop_back();
    put(saves, "one_byte_short", cut);
    put(saves, "fields", fieldsOf(playersFile(minimum)));
    testsupport::SaveImage extremes(minimum);
    for (int i = 0; i < save::kRecordCount; ++i) extremes.record(i, i % 2 == 0 ? 0xFFFFFFu : 0u);
    extremes.year(255).cars(0xFF).superSs(0xFF, 0);
    put(saves, "extremes", fieldsOf(extremes));

    const fs::path times = out / "time_text";
    for (std::uint32_t v : {0u, 999u, 1234u, 12045u, 60000u, 123045u, 999999u, 1000000u, 16777215u})
        put(times, "value_" + std::to_string(v),
            std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)});
    put(times, "hex_text", std::string("01E0A5"));
    put(times, "total_text", std::string("358168"));
    return 0;
}
