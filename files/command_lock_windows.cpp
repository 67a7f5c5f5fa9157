#include "files/command_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "files/faults.h"
#include "files/files.h"
#include "files/windows_text.h"

namespace files {

void CommandLock::release(std::intptr_t handle) {
    if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));  // closing the handle lets the lock go
}

namespace {

// The lock file's name: the path of the folder the file lies in, as Windows compares names (without regard to
// case), hashed, so that every spelling of it that differs only in case meets at one lock. The folder, as on
// other systems: a save that is not there yet is held off too, and so is the backup beside it.
std::optional<std::wstring> lockName(const std::string& target) {
    auto converted = windows::widen(target);
    if (!converted) return std::nullopt;
    std::wstring& wide = *converted;
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : wide) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    wchar_t name[32];
    std::swprintf(name, 32, L"%016llx.lock", static_cast<unsigned long long>(hash));
    return std::wstring(name);
}

}  // namespace

CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait) {
    status = LockStatus::Failed;
    CommandLock lock;
    if (faults::planted(faults::Planted::NoCommandLock)) {
        status = LockStatus::Held;
        return lock;
    }
    const auto target = followLinks(path);
    const std::string state = stateFolder();
    if (!target || state.empty()) return lock;
    const std::string folder = joinPath(state, "locks");
    const auto name = lockName(folderOf(*target));
    auto lockPath = windows::widen(folder);
    if (!name || !lockPath || !makeFolders(folder)) return lock;
    *lockPath += L'\\' + *name;
    const HANDLE file = ::CreateFileW(lockPath->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lock;
    CommandLock candidate;
    candidate.handle_ = reinterpret_cast<std::intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED at{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            status = LockStatus::Held;
            return candidate;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return lock;
        if (std::chrono::steady_clock::now() >= deadline) {
            status = LockStatus::Busy;
            return lock;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace files
