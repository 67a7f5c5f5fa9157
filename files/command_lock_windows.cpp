#include <windows.h>

#include "files/command_lock.h"
#include "files/lock_files.h"
#include "files/windows_text.h"

namespace files {

namespace lockfiles {

std::intptr_t open(const std::string& path) {
    const auto wide = windows::widen(path);
    if (!wide) return -1;
    const HANDLE file = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(file);
}

// %LOCALAPPDATA% is missing only where the profile is broken; a lock on the save itself would keep the game
// from writing it while a command runs, so a command there goes on without, as before.
std::intptr_t openItself(const std::string&, bool& refused) {
    refused = true;
    return -1;
}

Try tryTake(std::intptr_t handle) {
    OVERLAPPED at{};
    if (::LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return Try::Taken;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Try::Busy : Try::Failed;
}

void close(std::intptr_t handle) {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace lockfiles

// The lock file stays: a file another copy holds open to wait on it could not be made anew under its name until
// that copy let it go, and the locks folder keeps only empty files.
void CommandLock::release(const Part& part) { lockfiles::close(part.handle); }

}  // namespace files
