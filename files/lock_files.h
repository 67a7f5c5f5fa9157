// The lock files of the command lock, as each system keeps them; for the file layer's own sources only.
#pragma once

#include <cstdint>
#include <string>

namespace files::lockfiles {

enum class Try {
    Taken,
    Busy,     // another copy holds it
    Gone,     // taken, but its holder removed it before letting go: open it again by its name
    NoLocks,  // the file system keeps no locks
    Failed,
};

// The lock file at `path`, opened, and made where missing; -1 when it cannot be.
std::intptr_t open(const std::string& path);
// The file or folder at `path` itself, opened only to be locked, where there is no state folder for lock files
// of the player's own; -1 when it cannot be, with `refused` set when the system refuses this user it (a folder
// one may pass through but not list) or has no such lock: the command then meets that refusal itself, or goes
// on as every program there does.
std::intptr_t openItself(const std::string& path, bool& refused);
Try tryTake(std::intptr_t handle);
// Lets go of a lock file that was never taken, or was Gone.
void close(std::intptr_t handle);

}  // namespace files::lockfiles
