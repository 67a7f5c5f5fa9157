/*
 * Keeps, per kind of file call, one fault and one action asked for, plus a run-wide planted rule;
 * take() counts down each one's skips, then runs the action and hands back the error once.
 */
#include <array>
#include <functional>
#include <utility>

#include "files/faults.h"

namespace files::faults {
namespace {

struct Fault {
    int error = 0;  // 0: nothing asked for
    int skip = 0;
};

// One thread uses the file layer at a time: the program's user-interface thread, or one test.
constexpr std::size_t kCalls = static_cast<std::size_t>(FileCall::Look) + 1;
// Indexed by FileCall, so kCalls depends on Look being the last kind.
std::array<Fault, kCalls> asked;

struct Action {
    std::function<void()> run;
    int skip = 0;
};
std::array<Action, kCalls> actions;

Planted plantedFault = Planted::None;

}  // namespace

void failCall(FileCall call, int error, int skip) { asked[static_cast<std::size_t>(call)] = {error, skip}; }

bool pending() {
    for (const Fault& f : asked)
        if (f.error != 0) return true;
    return false;
}

void beforeCall(FileCall call, std::function<void()> action, int skip) {
    actions[static_cast<std::size_t>(call)] = {std::move(action), skip};
}

void clear() {
    asked.fill({});
    actions.fill({});
}

int take(FileCall call) {
    // The action runs before the fault is looked at, and both are spent once used: with skip 2,
    // the third call fires.
    if (Action& a = actions[static_cast<std::size_t>(call)]; a.run) {
        if (a.skip > 0) --a.skip;
        else std::exchange(a.run, nullptr)();
    }
    Fault& f = asked[static_cast<std::size_t>(call)];
    if (f.error == 0) return 0;
    if (f.skip > 0) {
        --f.skip;
        return 0;
    }
    return std::exchange(f.error, 0);
}

void plant(Planted fault) { plantedFault = fault; }

// None is never reported as planted, even while nothing is.
bool planted(Planted fault) { return fault != Planted::None && plantedFault == fault; }

}  // namespace files::faults
