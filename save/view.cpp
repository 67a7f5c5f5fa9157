#include "save/view.h"

#include "save/time_text.h"

namespace save {

std::uint32_t courseBestTotal(const SaveValues& values) {
    std::uint32_t total = 0;  // at most 4 * 0xFFFFFF: no overflow
    for (std::size_t c = 0; c < kCourseCount; ++c) total += values.records[bestRecord(c)];
    return total;
}

SaveView showSave(const SaveValues& values) {
    SaveView view;
    for (std::size_t i = 0; i < kCarBits.size(); ++i) {
        const CarBit& car = kCarBits[i];
        view.carTicks[i] = (values.cars[static_cast<std::size_t>(car.byteIndex)] & car.mask) != 0;
    }
    view.year = values.year;
    view.superSs = values.superSs[0] != 0 && values.superSs[1] != 0;

    for (std::size_t i = 0; i < values.records.size(); ++i) writeRecordTimeText(view.recordCaptions[i], values.records[i]);
    // A course's best is its first record, shown again beside the total.
    for (std::size_t c = 0; c < view.bestCaptions.size(); ++c) view.bestCaptions[c] = view.recordCaptions[bestRecord(c)];
    view.totalCaption = TotalTimeText(std::to_string(courseBestTotal(values)));
    return view;
}

}  // namespace save
