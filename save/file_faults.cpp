#include <array>
#include <utility>

#include "save/file.h"

namespace save::faults {
namespace {

struct Fault {
    int error = 0;  // 0: nothing asked for
    int skip = 0;
};

// One thread uses the file layer at a time: the program's user-interface thread, or one test.
std::array<Fault, static_cast<std::size_t>(FileCall::SetPermissions) + 1> asked;

}  // namespace

void failCall(FileCall call, int error, int skip) { asked[static_cast<std::size_t>(call)] = {error, skip}; }

bool pending() {
    for (const Fault& f : asked)
        if (f.error != 0) return true;
    return false;
}

void clear() { asked.fill({}); }

int take(FileCall call) {
    Fault& f = asked[static_cast<std::size_t>(call)];
    if (f.error == 0) return 0;
    if (f.skip > 0) {
        --f.skip;
        return 0;
    }
    return std::exchange(f.error, 0);
}

}  // namespace save::faults
