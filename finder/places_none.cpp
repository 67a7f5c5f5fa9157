// Where games neither run natively (Windows) nor under Wine (Linux), there is nowhere to look: the open dialog
// starts as the desktop's own does.
#include "finder/save_finder.h"

namespace finder {

std::vector<std::filesystem::path> windowsDrives(const Environment&, const Over&) { return {}; }

std::vector<Place> placesOfThisSystem(const Environment&, const Over&) { return {}; }

}  // namespace finder
