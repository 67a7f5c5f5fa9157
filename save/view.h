// Everything the window shows of one save file, made from the values read and nothing else.
#pragma once

#include <array>
#include <string>

#include "save/layout.h"
#include "save/reader.h"

namespace save {

struct SaveView {
    std::array<std::string, kRecordCount> recordCaptions;  // by record index
    std::array<std::string, kCourseCount> bestCaptions;    // by course index
    std::string totalCaption;
    std::array<bool, kCarCount> carTicks{};  // by Car
    int year = 0;                            // the year byte as read, 0..255
    bool superSs = false;
};

// The sum of the four course bests' raw values, which the total's text is made from.
std::uint32_t courseBestTotal(const SaveValues& values);

SaveView showSave(const SaveValues& values);

}  // namespace save
