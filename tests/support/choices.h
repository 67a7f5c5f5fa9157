// The choices a player makes in the window, as tests hand them to the writer.
#pragma once

#include "save/writer.h"

namespace testsupport {

// Every car ticked, with Super SS and the cleared year as given.
inline save::Choices allTicked(bool superSs = true, int year = 10) {
    save::Choices c;
    c.carTicks.fill(true);
    c.superSs = superSs;
    c.year = year;
    return c;
}

}  // namespace testsupport
