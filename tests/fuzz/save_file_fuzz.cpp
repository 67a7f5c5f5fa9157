// Any bytes read as a save file, of any size, and every text the window shows from it and the clipboard text
// made from those. Holds: nothing crashes or reads past the end; a file shorter than the layout is always
// "too short" and a longer one always reads, each value from its own offset; the texts have their documented
// shapes and are UTF-8.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "save/layout.h"
#include "save/reader.h"
#include "save/records_text.h"
#include "save/time_text.h"
#include "save/view.h"

namespace {

const std::string& savePath() {
    static const std::string path = fuzz::scratchPath("DK4_save.dat");
    return path;
}

std::uint8_t at(const std::vector<std::uint8_t>& bytes, std::int64_t offset) { return bytes[static_cast<std::size_t>(offset)]; }

void checkRecordText(const std::string& text) {
    fuzz::TimeParts t;
    FUZZ_CHECK(fuzz::splitTime(text, t));
    FUZZ_CHECK(t.minutes <= 16);
}

// The texts of one read: the window's captions and the clipboard text made from them.
void checkTexts(const save::SaveValues& values) {
    const save::SaveView view = save::showSave(values);
    for (std::size_t i = 0; i < view.recordCaptions.size(); ++i) {
        checkRecordText(view.recordCaptions[i]);
        FUZZ_CHECK(fuzz::isUtf8(view.recordCaptions[i]));
    }
    // A course's best beside the total is the same text as its first record.
    for (std::size_t c = 0; c < view.bestCaptions.size(); ++c)
        FUZZ_CHECK(view.bestCaptions[c] == view.recordCaptions[save::bestRecord(c)]);

    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < save::kCourseCount; ++c) sum += values.records[save::bestRecord(c)];
    FUZZ_CHECK(save::courseBestTotal(values) == sum);
    FUZZ_CHECK(fuzz::isUtf8(view.totalCaption));
    if (sum >= 100000 && sum <= 999999) {
        fuzz::TimeParts t;
        FUZZ_CHECK(fuzz::splitTime(view.totalCaption, t));
        FUZZ_CHECK(t.thousandths.size() == 3);
        FUZZ_CHECK(static_cast<std::uint32_t>((t.minutes * 60 + t.seconds) * 1000 + fuzz::decimalValue(t.thousandths)) == sum);
    } else {
        FUZZ_CHECK(view.totalCaption == save::kTotalNotComputable);
    }

    for (std::size_t i = 0; i < save::kCarBits.size(); ++i) {
        const save::CarBit& car = save::kCarBits[i];
        FUZZ_CHECK(view.carTicks[i] == ((values.cars[static_cast<std::size_t>(car.byteIndex)] & car.mask) != 0));
    }
    FUZZ_CHECK(view.year == values.year);
    FUZZ_CHECK(view.superSs == (values.superSs[0] != 0 && values.superSs[1] != 0));

    // The clipboard: six lines joined by CR LF, the four bests behind their course marks, the rule, the total.
    const std::string copy = save::recordsCopyText(view);
    FUZZ_CHECK(fuzz::isUtf8(copy));
    std::vector<std::string_view> lines;
    std::string_view rest = copy;
    for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2))
        lines.push_back(rest.substr(0, end));
    lines.push_back(rest);
    FUZZ_CHECK(lines.size() == 6);
    const std::array<std::string_view, 4> marks = {"砂    ", "山    ", "雪    ", "夜    "};
    for (std::size_t c = 0; c < marks.size(); ++c) FUZZ_CHECK(lines[c] == std::string(marks[c]) + view.bestCaptions[c]);
    FUZZ_CHECK(lines[4] == "---------------");
    FUZZ_CHECK(lines[5] == "TOTAL " + view.totalCaption);
    for (std::string_view line : lines) FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
}

// Reads the bytes as a save file and checks what the read gives against the bytes themselves.
void readAndCheck(const std::vector<std::uint8_t>& bytes) {
    fuzz::writeFile(savePath(), bytes.data(), bytes.size());
    const save::ReadResult result = save::readSave(savePath());
    if (static_cast<std::int64_t>(bytes.size()) < save::kMinimumFileSize) {
        FUZZ_CHECK(result.status == save::ReadStatus::TooShort);
        return;
    }
    FUZZ_CHECK(result.status == save::ReadStatus::Ok);
    const save::SaveValues& v = result.values;
    for (int i = 0; i < save::kRecordCount; ++i) {
        const std::int64_t o = save::recordOffset(i);
        const std::uint32_t expected = at(bytes, o) | (std::uint32_t{at(bytes, o + 1)} << 8) | (std::uint32_t{at(bytes, o + 2)} << 16);
        FUZZ_CHECK(v.records[static_cast<std::size_t>(i)] == expected);
    }
    FUZZ_CHECK(v.year == at(bytes, save::kYearOffset));
    for (std::size_t i = 0; i < v.cars.size(); ++i) FUZZ_CHECK(v.cars[i] == at(bytes, save::kCarByteOffsets[i]));
    for (std::size_t i = 0; i < v.superSs.size(); ++i) FUZZ_CHECK(v.superSs[i] == at(bytes, save::kSuperSsOffsets[i]));
    for (std::size_t i = 0; i < v.choiceArea.size(); ++i)
        FUZZ_CHECK(v.choiceArea[i] == at(bytes, save::kChoiceAreaOffset + static_cast<std::int64_t>(i)));
    checkTexts(v);
}

constexpr std::size_t kFieldBytes = save::kRecordCount * save::kRecordSize + save::kChoiceAreaSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as it stands, of whatever size it has.
    readAndCheck(std::vector<std::uint8_t>(data, data + size));

    // And its first 48 bytes (repeated when it is shorter) put where the records and the choice area lie in a
    // file of the smallest size, so that short inputs reach every text too and the fuzzer need not find the
    // fields among 29376 bytes.
    if (size > 0) {
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(save::kMinimumFileSize), 0);
        for (std::size_t i = 0; i < kFieldBytes; ++i) {
            const std::int64_t offset = i < save::kRecordCount * save::kRecordSize
                                            ? save::kRecordAreaOffset + static_cast<std::int64_t>(i)
                                            : save::kChoiceAreaOffset + static_cast<std::int64_t>(i - save::kRecordCount * save::kRecordSize);
            whole[static_cast<std::size_t>(offset)] = data[i % size];
        }
        readAndCheck(whole);
    }
    return 0;
}
