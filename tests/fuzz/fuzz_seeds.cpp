// Writes the seed corpus of every fuzz target, made in code: `fuzz_seeds FOLDER` fills FOLDER/<target>/.
// Regression inputs a fuzzer once found are kept as files beside the targets instead.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/journal.h"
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

// The settings target's input: which key to write, the value's length and bytes, then the file.
std::string settingsInput(std::uint8_t choice, const std::string& value, const std::string& file) {
    std::string input{static_cast<char>(choice), static_cast<char>(value.size() & 0xFF), static_cast<char>(value.size() >> 8)};
    return input + value + file;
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

    // As the program writes it on Linux and on Windows (a code page 932 path), edited by hand, and
    // with a path kept encoded.
    const fs::path ini = out / "settings";
    const std::string ours = "[Window]\r\nX=120\r\nY=-40\r\n[DK4_save.dat]\r\nDAT=/home/p/DK4_save.dat\r\n";
    put(ini, "ours_x", settingsInput(0, "\x78\x00\x00\x00", ours));
    put(ini, "ours_path", settingsInput(2, "/home/p/\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96/DK4_save.dat", ours));
    put(ini, "windows_path", settingsInput(1, "-2147483648",
                                           "[Window]\r\nX=0\r\nY=0\r\n\r\n[DK4_save.dat]\r\n"
                                           "DAT=C:\\Games\\\x83\x5a\x81\x5b\x83\x75\\DK4_save.dat\r\n"));
    put(ini, "hand_edited", settingsInput(0x1F, " 'quoted value' ",
                                          "; comment\n[window]\n  x = 0x10 \n[Other]\nKey=\"v\"\n[DK4_SAVE.DAT]\ndat=\n"));
    put(ini, "encoded_path", settingsInput(0x03, std::string("C\0:\0\\\0=\xd8", 8),
                                           "[DK4_save.dat]\nDAT=?utf8:%2Fhome%2Fp%2F%ED%95%9C%0A%20\n[Window]\nX=$7FFFFFFF\n"));
    // Kept by Notepad in UTF-16 ("Unicode"), and a byte order mark before what is no UTF-16 text.
    std::string wide = "\xff\xfe";
    for (const char c : ours) wide += {c, '\0'};
    put(ini, "utf16", settingsInput(2, "/home/p/DK4_save.dat", wide));
    put(ini, "utf16_half_a_character", settingsInput(0, "1", wide + "x"));
    // Kept by Notepad in UTF-8 with a byte order mark, a Japanese path in it; and bytes after the mark that are
    // no UTF-8.
    const std::string utf8 = "\xef\xbb\xbf; \xe3\x83\xa1\xe3\x83\xa2\r\n[Window]\r\nX=12\r\n[DK4_save.dat]\r\n"
                             "DAT=C:\\\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0\\DK4_save.dat\r\n";
    put(ini, "utf8_with_mark", settingsInput(2, "D:\\\xed\x95\x9c\\DK4_save.dat", utf8));
    put(ini, "utf8_mark_before_no_utf8", settingsInput(1, "7", "\xef\xbb\xbf[Window]\nY=\x83\x51\xc3\n"));
    // Paths about as long as a profile read gives back, and past it: plain up to 1023 bytes, encoded beyond,
    // and a plain value in the file cut there without splitting a double-byte character.
    std::string sand;
    for (int i = 0; i < 511; ++i) sand += "\xe7\xa0\x82";  // 砂 in UTF-8, two bytes in code page 932
    put(ini, "path_of_1023_bytes", settingsInput(2, "/" + sand, ours));
    put(ini, "path_of_1100_bytes", settingsInput(2, "/" + std::string(1099, 'a'), ours));
    put(ini, "plain_value_past_the_cut", settingsInput(0, "1", "[DK4_save.dat]\r\nDAT=" + std::string(1022, 'b') +
                                                                   "\x8d\xbb" + std::string(80, 'c') + "\r\n"));

    // Journals of the save file the journal target lays beside them: whole (its old and new bytes, and other
    // bytes, for which the file holds no mix), and cut short.
    const fs::path journals = out / "journal";
    const std::string whole = files::journal::text({"/games/DK4_save.dat", "AAAAAAAA", "BBBB"});
    put(journals, "whole", whole);
    put(journals, "whole_other_case", files::journal::text({"/GAMES/dk4_SAVE.dat", "AAAAAAAA", "BBBB"}));
    put(journals, "no_mix", files::journal::text({"/games/DK4_save.dat", "CCCCCCCC", "BBBB"}));
    put(journals, "another_files", files::journal::text({"/games/other.dat", "AAAAAAAA", "BBBB"}));
    put(journals, "cut_short", whole.substr(0, whole.size() / 2));
    return 0;
}
