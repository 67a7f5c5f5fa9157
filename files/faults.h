// The fault seam: what tests and the crash test's drivers use to make the file layer's calls fail, or to have
// another program act on the files just before one, as a full disk, a broken device, a file system without
// links or a game that saves would. Nothing here acts unless it is asked to; the program itself never asks.
#pragma once

#include <functional>

namespace files {

// Look: what the system says of a path or an open file (its kind, size, identity, links, permissions).
enum class FileCall { Open, Create, Read, Write, Truncate, Sync, Close, Link, Rename, Remove, SetPermissions, Look };

namespace faults {
// The call after the next `skip` calls of that kind fails with the system's error code `error`.
void failCall(FileCall call, int error, int skip = 0);
// As an error code for a write: the write reports success but nothing reaches the file, as a failing device or
// a network share that drops data can do. Only reading back finds it.
inline constexpr int kLostWrite = -1;
// Runs `action` (another program at work on the same files) just before the call after the next `skip` calls of
// that kind, which then goes on as usual. clear() drops it too.
void beforeCall(FileCall call, std::function<void()> action, int skip = 0);
// True while a fault that was asked for has not happened yet.
bool pending();
void clear();
// Used by the platform's implementation: the error to fail this call with, or 0.
int take(FileCall call);

// A rule of the file layer broken on purpose, for the whole run: the crash test must catch each of these, which
// proves it can see what it looks for. Never planted but by the crash test's drivers.
enum class Planted {
    None = 0,
    UnjournaledRewrite = 1,  // a write in place cuts the file and writes it anew, without a journal
    UnflushedCopy = 2,       // a whole copy is given its name before it is flushed
    CopyWrittenInPlace = 3,  // a new file where links are missing is written in pieces under its own name
    NoCommandLock = 4,       // a command goes on without holding its file against another copy's commands
};
void plant(Planted fault);
bool planted(Planted fault);
}  // namespace faults

}  // namespace files
