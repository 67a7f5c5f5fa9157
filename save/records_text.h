// The text a player pastes to show their course bests.
#pragma once

#include <string>

#include "save/view.h"

namespace save {

// Six lines joined by CR LF, no line end after the last: the four course bests behind 砂 山 雪 夜 and four
// spaces, fifteen hyphens, and "TOTAL " with the total. The captions go in as they stand (UTF-8).
std::string recordsCopyText(const std::string& desertBest, const std::string& mountainBest,
                            const std::string& snowyBest, const std::string& rivieraBest, const std::string& total);
// The same text of what a view shows: its course bests and its total. A view made from no values (nothing
// loaded yet) gives the text with every figure empty.
std::string recordsCopyText(const SaveView& view);

}  // namespace save
