// Where games run natively (Windows), there are no Wine prefixes to look in: the open dialog starts as the
// desktop's own does.
#include "finder/save_finder.h"

namespace finder {

std::vector<std::filesystem::path> windowsDrives(const Environment&) { return {}; }

}  // namespace finder
