// The file layer on Windows. Paths arrive as UTF-8 and reach the system as UTF-16 through the wide calls only,
// never through the ANSI code page, so a Japanese folder name is the same name here as in Explorer.
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

#include "files/faults.h"
#include "files/files.h"
#include "files/virtual_store.h"
#include "files/windows_paths.h"
#include "files/windows_text.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string_view>
#include <utility>
#include <vector>

namespace files {

namespace windows {

std::optional<std::wstring> widen(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX || text.find('\0') != std::string::npos) return std::nullopt;
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) != n) return std::nullopt;
    return wide;
}

std::optional<std::string> narrow(const std::wstring& wide) {
    if (wide.empty() || wide.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), n, nullptr, nullptr) != n)
        return std::nullopt;
    return text;
}

}  // namespace windows

namespace {

using windows::narrow;
using windows::widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A fault asked for by a test stands in for the system's answer.
bool faulted(FileCall call) {
    const int error = faults::take(call);
    if (error == 0) return false;
    ::SetLastError(static_cast<DWORD>(error));
    return true;
}

// Closes what it holds; for the short looks at a path that need a handle.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && ::CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Win32 turns reserved names (NUL, CON, COM1, LPT1, even C:\Games\nul.txt on older systems) into device paths, and
// pipes and devices live under \\.\ and \\?\; opening any of them can block or act on the device.
bool namesDevice(const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return false;
    full.resize(n);
    if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\??\\")) return true;
    if (startsWith(full, L"\\\\?\\")) {
        const std::wstring_view rest = std::wstring_view(full).substr(4);
        return !windows::isDriveRoot(rest) && !startsWith(rest, L"UNC\\");
    }
    return false;
}

enum class Named { File, Device, Nothing };

struct SystemPath {
    Named named = Named::Nothing;
    std::wstring wide;
};

// The path as the system's wide calls take it. An empty path, one with a zero byte or one that is not UTF-8
// names nothing; a device is never opened, created, linked or renamed.
SystemPath systemPath(const std::string& path) {
    SystemPath result;
    auto wide = widen(path);
    if (!wide) return result;
    result.named = namesDevice(*wide) ? Named::Device : Named::File;
    result.wide = std::move(*wide);
    return result;
}

bool nothingThere(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:  // a path below a regular file
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:  // a card reader with no card in it
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:  // symbolic links in a loop
        return true;
    default: return false;
    }
}

// Another program has the file open with sharing that excludes this use, or has locked a part of it: the game,
// most likely, while it runs. Not a refusal for good: once it lets go, the same call succeeds.
bool heldElsewhere(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A handle for looking only: attributes can be read through it, no data, and it takes no share away from anyone.
HANDLE openToLook(const std::wstring& path, bool followLink) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || faulted(FileCall::Look) || !::GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return information;
}

std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Six letters or digits that differ between calls and between processes; CREATE_NEW settles any clash.
std::string uniqueSuffix() {
    static std::uint64_t calls = 0;
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    std::uint64_t x = mixed(static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 40) ^ ++calls);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 62) suffix += kLetters[x % 62];
    return suffix;
}

}  // namespace

PathKind pathKind(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named == Named::Nothing) return PathKind::Missing;
    if (at.named == Named::Device) return PathKind::Other;
    const Handle look(openToLook(at.wide, true));
    if (!look.valid()) {
        if (nothingThere(::GetLastError())) return PathKind::Missing;
        // Something is there that gives no handle even for its attributes: a file that will then refuse to
        // open, or a reparse point of a kind nothing here follows (a socket, an app alias).
        const DWORD attributes = ::GetFileAttributesW(at.wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return nothingThere(::GetLastError()) ? PathKind::Missing : PathKind::Unknown;
        return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) ? PathKind::Other : PathKind::Regular;
    }
    const auto information = informationOf(look.get());
    if (!information) return PathKind::Unknown;  // something is there that would not say what it is
    if (::GetFileType(look.get()) != FILE_TYPE_DISK || (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return PathKind::Other;
    return PathKind::Regular;
}

bool pathExists(const std::string& path) { return pathKind(path) != PathKind::Missing; }

bool isRegularFile(const std::string& path) { return pathKind(path) == PathKind::Regular; }

bool isTheirsToTake(const std::string&) { return true; }  // no folder here keeps each file to its owner
bool isFolder(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return false;
    const Handle look(openToLook(at.wide, true));
    const auto information = informationOf(look.get());
    return information && (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folderOf(const std::string& path) { return windows::folderOf(path); }

std::string joinPath(const std::string& folder, const std::string& name) { return windows::joinPath(folder, name); }

std::string nameOf(const std::string& path) {
    const auto separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

namespace {

// An environment variable as UTF-8, read in UTF-16 so that no code page stands between.
std::string environment(const wchar_t* name) {
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return "";
    std::wstring value(needed, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), needed);
    if (n == 0 || n >= needed) return "";
    value.resize(n);
    return narrow(value).value_or("");
}

}  // namespace

std::string environmentVariable(const std::string& name) {
    const auto wide = widen(name);
    return wide ? environment(wide->c_str()) : "";
}

std::string homeFolder() { return environment(L"USERPROFILE"); }

std::string configFolder() {
    // Read here as the settings have always read it: a path from the top of a drive ("\\name") or with a drive
    // ("C:name") counts as absolute too, though it hangs on the current drive or folder.
    const std::string config = environmentVariable("XDG_CONFIG_HOME");
    const bool absolute = !config.empty() && (config[0] == '\\' || config[0] == '/' || (config.size() >= 2 && config[1] == ':'));
    return absolute ? config : joinPath(homeFolder(), ".config");
}

std::string stateFolder() {
    const std::string local = environment(L"LOCALAPPDATA");
    return local.empty() ? "" : joinPath(local, "mizutamaguruma");
}

// %LOCALAPPDATA% is the user's own, closed to other users by the access rules Windows gives a profile.
std::string stateFolderForUse(bool make, bool* unanswered) {
    if (unanswered) *unanswered = false;
    const std::string folder = stateFolder();
    if (folder.empty()) return "";
    if (make) return makeFolders(folder) ? folder : "";
    switch (pathKind(folder)) {
    case PathKind::Other: return folder;
    case PathKind::Unknown:
        if (unanswered) *unanswered = true;
        return "";
    default: return "";
    }
}

bool isAbsolutePath(const std::string& path) {
    // "C:\..." or "\\server\share\...": "C:name" and "\name" depend on the current drive or folder.
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || share;
}

std::optional<std::string> absolutePath(const std::string& path) {
    if (isAbsolutePath(path)) return path;
    const auto wide = widen(path);
    if (!wide) return std::nullopt;
    const DWORD needed = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD n = ::GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return std::nullopt;
    full.resize(n);
    return narrow(full);
}

bool makeFolders(const std::string& folder) {
    const SystemPath at = systemPath(folder);
    if (at.named != Named::File) return false;
    const auto made = [&] {
        const DWORD attributes = ::GetFileAttributesW(at.wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    if (made()) return true;
    const std::string above = folderOf(folder);
    if (above == folder || !makeFolders(above)) return false;
    ::CreateDirectoryW(at.wide.c_str(), nullptr);
    return made();
}

Permissions newFilePermissions() { return Permissions{}; }

namespace {

// Where Windows keeps the game's copy of the file, when the path lies in a folder it protects. The folders are
// read from the environment every time, as the player's session sets them.
std::optional<std::string> storeCopyOf(const std::string& path) {
    const std::vector<std::string> protectedFolders = {environment(L"ProgramFiles"), environment(L"ProgramFiles(x86)"),
                                                       environment(L"ProgramW6432"), environment(L"ProgramData"),
                                                       environment(L"SystemRoot"),   environment(L"windir")};
    return virtual_store::copyPath(path, protectedFolders, environment(L"LOCALAPPDATA"));
}

using virtual_store::Writable;

// Whether this user may write the file, or where nothing is there yet, make a file in its folder: asked of the
// system itself, which weighs the access rules and who runs the program (an administrator's program that was
// not raised is refused as the game is). The read-only attribute refuses everyone, on Windows; Wine run as root
// does not enforce it, so it is looked at first. A file another program holds open may be written once it is
// let go: the write is the file's own, and fails there as any other.
Writable mayWrite(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return Writable::Unknown;
    const Handle look(openToLook(at.wide, true));
    if (look.valid()) {
        const auto information = informationOf(look.get());
        if (!information) return Writable::Unknown;
        if (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Writable::Yes;  // not a file: fails as it is
        if (information->dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Writable::No;
        const Handle write(::CreateFileW(at.wide.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        if (write.valid()) return Writable::Yes;
        switch (::GetLastError()) {
        case ERROR_ACCESS_DENIED: return Writable::No;
        case ERROR_SHARING_VIOLATION: return Writable::Yes;
        default: return Writable::Unknown;
        }
    }
    if (!nothingThere(::GetLastError())) return Writable::Unknown;
    // Nothing there: a file made in the folder tells, and goes as its handle closes (also when the process dies).
    const SystemPath probe = systemPath(windows::joinPath(folderOf(path), kTemporaryPrefix + uniqueSuffix()));
    if (probe.named != Named::File) return Writable::Unknown;
    const Handle made(::CreateFileW(probe.wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (made.valid()) return Writable::Yes;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) return Writable::No;
    // No such folder: the write fails there as it would anywhere.
    return nothingThere(error) ? Writable::Yes : Writable::Unknown;
}

// The store's copy of the file made whole, under its folders; where the file is missing, only the folders.
bool makeStoreCopy(const std::string& path, const std::string& copy) {
    if (!makeFolders(folderOf(copy))) return false;
    OpenStatus status;
    const File file = File::openForReading(path, status);
    if (status == OpenStatus::Missing) return true;
    if (status != OpenStatus::Ok) return false;
    const auto bytes = readAll(file, kLargestFile);
    if (!bytes) return false;
    // A copy that appeared meanwhile is the game's own: it is the one to write.
    const WholeStatus made = createWith(copy, *bytes, WholeOptions{newFilePermissions(), false, {}});
    return made == WholeStatus::Done || made == WholeStatus::Exists;
}

}  // namespace

std::optional<std::string> seenPath(const std::string& path, Use use) {
    const auto copy = storeCopyOf(path);
    // A path that names no file, or a device, is never virtualized: it goes on to be refused as it is.
    if (!copy || systemPath(path).named != Named::File) return path;
    switch (virtual_store::choose(use, pathKind(*copy), [&] { return mayWrite(path); })) {
    case virtual_store::Choice::Itself: return path;
    case virtual_store::Choice::Copy: return *copy;
    case virtual_store::Choice::Unknown: return std::nullopt;
    case virtual_store::Choice::MakeCopy: break;
    }
    if (!makeStoreCopy(path, *copy)) return std::nullopt;
    return *copy;
}

std::optional<std::string> storeCopyPath(const std::string& path) {
    return systemPath(path).named == Named::File ? storeCopyOf(path) : std::nullopt;
}

bool writeCopiesFirst(const std::string& path) {
    const auto copy = storeCopyOf(path);
    return copy && systemPath(path).named == Named::File &&
           virtual_store::copiesFirst(pathKind(*copy), pathKind(path), [&] { return mayWrite(path); });
}

std::optional<std::string> followLinks(const std::string& path) {
    std::string current = path;
    // Windows itself gives up after 63 reparse points; so do we, which also ends a loop.
    for (int hops = 0; hops < 63; ++hops) {
        const SystemPath at = systemPath(current);
        if (at.named != Named::File) return current;
        const Handle link(openToLook(at.wide, false));
        // A name that is not there yet is written as it is; one the system would not look at may be a link.
        if (!link.valid()) return nothingThere(::GetLastError()) ? std::optional(current) : std::nullopt;
        const auto information = informationOf(link.get());
        if (!information) return std::nullopt;
        if (!(information->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return current;
        std::vector<unsigned char> data(16 * 1024);  // MAXIMUM_REPARSE_DATA_BUFFER_SIZE
        DWORD got = 0;
        if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                               &got, nullptr))
            return std::nullopt;
        const windows::Reparse reparse = windows::readReparseData(data.data(), got);
        // A placeholder of a cloud folder or a deduplicated file is the file itself.
        if (reparse.kind == windows::ReparseKind::Other) return current;
        const auto target = reparse.kind == windows::ReparseKind::SymbolicLink ? narrow(reparse.target) : std::nullopt;
        if (!target) return std::nullopt;
        current = windows::linkTargetPath(current, *target, reparse.relative);
    }
    return std::nullopt;
}

std::optional<std::string> realPath(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return std::nullopt;
    const Handle look(openToLook(at.wide, true));
    if (!look.valid() || faulted(FileCall::Look)) return std::nullopt;
    constexpr DWORD kAsDrivePath = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD needed = ::GetFinalPathNameByHandleW(look.get(), nullptr, 0, kAsDrivePath);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(look.get(), full.data(), needed, kAsDrivePath);
    if (n == 0 || n >= needed) return std::nullopt;
    full.resize(n);
    // The system answers with the prefix of long paths: \\?\C:\... or \\?\UNC\server\share\...
    if (startsWith(full, L"\\\\?\\UNC\\")) full = L"\\\\" + full.substr(8);
    else if (startsWith(full, L"\\\\?\\")) full.erase(0, 4);
    return narrow(full);
}

namespace {

FileId idOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return FileId{information.dwVolumeSerialNumber,
                  (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& information) {
    const auto join = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
    return FileStamp{information.dwVolumeSerialNumber, join(information.nFileIndexHigh, information.nFileIndexLow),
                     static_cast<std::int64_t>(join(information.nFileSizeHigh, information.nFileSizeLow)),
                     static_cast<std::int64_t>(join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime)),
                     static_cast<std::int64_t>(information.nNumberOfLinks)};
}

}  // namespace

std::optional<FileId> fileIdOf(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return std::nullopt;
    const Handle look(openToLook(at.wide, true));
    const auto information = informationOf(look.get());
    if (!information) return std::nullopt;
    return idOf(*information);
}

ListStatus listFiles(const std::string& folder, const std::string& prefix, std::size_t length, std::vector<Listed>& found) {
    found.clear();
    const SystemPath at = systemPath(windows::joinPath(folder, prefix + "*"));
    if (at.named != Named::File) return ListStatus::Missing;
    WIN32_FIND_DATAW entry;
    // A listing is what the system says of a folder: a test fails it as it fails a look.
    const HANDLE listing = faulted(FileCall::Look) ? INVALID_HANDLE_VALUE : ::FindFirstFileW(at.wide.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return ListStatus::Done;  // the folder is there, with no such name
        return nothingThere(error) ? ListStatus::Missing : error == ERROR_ACCESS_DENIED ? ListStatus::Refused : ListStatus::Failed;
    }
    ListStatus status = ListStatus::Done;
    do {
        // A plain file of exactly that name: the pattern also matches the short 8.3 names Windows gives.
        const auto name = narrow(entry.cFileName);
        if (!name || name->compare(0, prefix.size(), prefix) != 0 || (length != 0 && name->size() != length) ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        found.push_back({windows::joinPath(folder, *name),
                         static_cast<std::int64_t>((std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow)});
    } while (::FindNextFileW(listing, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES) status = ListStatus::Failed;
    ::FindClose(listing);
    if (status != ListStatus::Done) found.clear();
    return status;
}

namespace {

// What a listing's entry is, without a look of its own.
EntryKind kindOf(const WIN32_FIND_DATAW& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return EntryKind::File;
    // For a reparse point, the listing gives its tag.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !windows::isOwnFolder(entry.dwReserved0)) return EntryKind::Other;
    constexpr DWORD kRecallOnOpen = 0x40000;  // FILE_ATTRIBUTE_RECALL_ON_OPEN, newer than these headers
    return attributes & kRecallOnOpen ? EntryKind::Other : EntryKind::Folder;
}

}  // namespace

bool listFolder(const std::string& folder, const std::function<bool(const FolderEntry&)>& each) {
    const SystemPath at = systemPath(windows::joinPath(folder, "*"));
    if (at.named != Named::File) return false;
    WIN32_FIND_DATAW entry;
    // A listing is what the system says of a folder: a test fails it as it fails a look. The short names are
    // not asked for, and the names come in large batches: a drive's folders hold thousands.
    const HANDLE listing = faulted(FileCall::Look) ? INVALID_HANDLE_VALUE
                                                   : ::FindFirstFileExW(at.wide.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                                                        nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // The top of a drive has no "." or "..": an empty one lists nothing at all.
    if (listing == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool stopped = false;
    do {
        const std::wstring_view wide(entry.cFileName);
        if (wide == L"." || wide == L"..") continue;
        const auto name = narrow(entry.cFileName);
        if (name && !each(FolderEntry{*name, kindOf(entry)})) stopped = true;
    } while (!stopped && ::FindNextFileW(listing, &entry));
    const bool whole = stopped || ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(listing);
    return whole;
}

std::optional<FileStamp> stampOf(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return std::nullopt;
    const Handle look(openToLook(at.wide, true));
    if (!look.valid() || ::GetFileType(look.get()) != FILE_TYPE_DISK) return std::nullopt;
    const auto information = informationOf(look.get());
    if (!information || (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return stampOf(*information);
}

std::optional<Permissions> permissionsOf(const std::string& path) {
    const SystemPath at = systemPath(path);
    if (at.named != Named::File) return std::nullopt;
    const Handle look(openToLook(at.wide, true));
    const auto information = informationOf(look.get());
    if (!information) return std::nullopt;
    // Windows keeps no permission bits and its owners are not numbers: the read-only attribute is all there is.
    Permissions permissions;
    permissions.mode = information->dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0644;
    return permissions;
}

ListStatus listNamedFiles(const std::vector<std::string>& paths, std::vector<Listed>& found) {
    found.clear();
    for (const std::string& path : paths) {
        const SystemPath at = systemPath(path);
        if (at.named != Named::File) continue;
        // The attributes of the name itself: a link there is not followed.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (faulted(FileCall::Look) || !::GetFileAttributesExW(at.wide.c_str(), GetFileExInfoStandard, &data)) {
            if (nothingThere(::GetLastError())) continue;
            found.clear();
            return ListStatus::Failed;
        }
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        found.push_back({path, static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow)});
    }
    return ListStatus::Done;
}

File File::open(const std::string& path, bool forUpdate, OpenStatus& status, bool followLink) {
    File file;
    switch (pathKind(path)) {
    case PathKind::Missing: status = OpenStatus::Missing; return file;
    // Looked at before opening: opening a pipe takes it from its server, opening a device can act on it.
    case PathKind::Other: status = OpenStatus::NotRegular; return file;
    case PathKind::Unknown: status = OpenStatus::Refused; return file;
    case PathKind::Regular: break;
    }
    // Reading lets the game go on writing or replacing its file meanwhile, as it would without us. An update
    // lets others only read: no one writes between the check of what is there and the write, and a file that
    // someone else is writing right now is refused rather than written into.
    const DWORD access = forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = forUpdate ? FILE_SHARE_READ : kShareAll;
    const std::wstring wide = systemPath(path).wide;
    const HANDLE opened = faulted(FileCall::Open) ? INVALID_HANDLE_VALUE
                                                  : ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                                                                  followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        status = nothingThere(error) ? OpenStatus::Missing : heldElsewhere(error) ? OpenStatus::Held : OpenStatus::Refused;
        return file;
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(opened);
    // The path may have changed between the look and the open.
    const auto information = informationOf(opened);
    if (!information) {
        // Opened, but it would not say what it is: no answer, not another kind of file.
        file.close();
        status = OpenStatus::Refused;
        return file;
    }
    const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | (followLink ? 0 : FILE_ATTRIBUTE_REPARSE_POINT);
    if (::GetFileType(opened) != FILE_TYPE_DISK || (information->dwFileAttributes & notAFile)) {
        file.close();
        status = OpenStatus::NotRegular;
        return file;
    }
    // The read-only attribute is the player's "leave this alone". Windows refuses a write open of such a file to
    // everyone, but not every layer below a Windows path enforces it for every user (Wine run as root does not).
    if (forUpdate && (information->dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        file.close();
        status = OpenStatus::Refused;
        return file;
    }
    status = OpenStatus::Ok;
    return file;
}

namespace {

// Locks a file this program has just made. Another copy that looked at it in the moment between (for a leftover
// or a journal cut short) may hold its lock, and removes it before it lets go: the file is then made again.
enum class Claimed { Held, Lost };
Claimed claim(HANDLE handle) {
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Claimed::Lost : Claimed::Held;
    }
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) || standard.DeletePending)
        return Claimed::Lost;
    return Claimed::Held;
}

// Others may read the file and remove it (which this program does only under its lock); no one else writes it.
constexpr DWORD kShareNew = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

File File::createTemporary(const std::string& folder, std::string& name) {
    File file;
    if (faulted(FileCall::Create)) return file;
    for (int attempt = 0, lost = 0; attempt < 100 && lost < 3; ++attempt) {
        const std::string candidate = windows::joinPath(folder, kTemporaryPrefix + uniqueSuffix());
        const SystemPath at = systemPath(candidate);
        if (at.named != Named::File) return file;
        const HANDLE created = ::CreateFileW(at.wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareNew, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file.handle_ = reinterpret_cast<std::intptr_t>(created);
            if (claim(created) == Claimed::Held) {
                name = candidate;
                return file;
            }
            file.close();
            ++lost;
            continue;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
    }
    return file;
}

File File::createNew(const std::string& path, bool& existed) {
    File file;
    const SystemPath at = systemPath(path);
    existed = at.named == Named::Device;
    if (at.named != Named::File) return file;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HANDLE created = faulted(FileCall::Create)
                                   ? INVALID_HANDLE_VALUE
                                   : ::CreateFileW(at.wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareNew, nullptr, CREATE_NEW,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            existed = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
            return file;
        }
        file.handle_ = reinterpret_cast<std::intptr_t>(created);
        if (claim(created) == Claimed::Held) return file;
        file.close();
    }
    return file;
}

std::int64_t File::size() const {
    LARGE_INTEGER size;
    if (handle_ < 0 || !::GetFileSizeEx(handleOf(handle_), &size)) return -1;
    return size.QuadPart;
}

std::int64_t File::linkCount() const {
    const auto information = handle_ < 0 ? std::nullopt : informationOf(handleOf(handle_));
    return information ? static_cast<std::int64_t>(information->nNumberOfLinks) : -1;
}

std::optional<FileStamp> File::stamp() const {
    const auto information = handle_ < 0 ? std::nullopt : informationOf(handleOf(handle_));
    if (!information) return std::nullopt;
    return stampOf(*information);
}

std::optional<FileId> File::id() const {
    const auto information = handle_ < 0 ? std::nullopt : informationOf(handleOf(handle_));
    if (!information) return std::nullopt;
    return idOf(*information);
}

namespace {

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return overlapped;
}

constexpr std::size_t kLargestTransfer = 1u << 30;

}  // namespace

bool File::readAt(std::int64_t offset, void* data, std::size_t length) const {
    if (handle_ < 0 || offset < 0) return false;
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const auto chunk = static_cast<DWORD>(std::min(length, kLargestTransfer));
        OVERLAPPED position = at(offset);
        DWORD n = 0;
        // The end of the file before the field ends is a failure too (ERROR_HANDLE_EOF, or nothing read).
        if (faulted(FileCall::Read) || !::ReadFile(handleOf(handle_), p, chunk, &n, &position) || n == 0) return false;
        p += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool File::writeAt(std::int64_t offset, const void* data, std::size_t length) {
    if (handle_ < 0 || offset < 0) return false;
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const auto chunk = static_cast<DWORD>(std::min(length, kLargestTransfer));
        OVERLAPPED position = at(offset);
        DWORD n = 0;
        const int fault = faults::take(FileCall::Write);
        if (fault == faults::kLostWrite) {
            n = chunk;  // reported written, never written
        } else if (fault != 0) {
            ::SetLastError(static_cast<DWORD>(fault));
            return false;
        } else if (!::WriteFile(handleOf(handle_), p, chunk, &n, &position) || n == 0) {
            return false;
        }
        p += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool File::truncate(std::int64_t size) {
    if (handle_ < 0 || size < 0 || faulted(FileCall::Truncate)) return false;
    LARGE_INTEGER end;
    end.QuadPart = size;
    return ::SetFilePointerEx(handleOf(handle_), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(handle_));
}

bool File::setPermissions(const Permissions&) {
    // A new file takes its folder's access rules and us as its owner, as any file a program makes there. The
    // read-only attribute is not copied onto it: the copies made here are a backup that a later backup replaces
    // and a restore may delete, and a save file the game must go on writing, and Windows refuses to replace
    // or delete a read-only file.
    return handle_ >= 0 && !faulted(FileCall::SetPermissions);
}

namespace {

// The SIDs a file this user makes is owned by: the user's own, and the token's default owner, which for an
// administrator's elevated token is the Administrators group.
struct OwnSids {
    std::vector<BYTE> user, owner;
};

const std::optional<OwnSids>& ownSids() {
    static const std::optional<OwnSids> sids = []() -> std::optional<OwnSids> {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
        const Handle held(token);
        const auto ask = [&](TOKEN_INFORMATION_CLASS what) -> std::optional<std::vector<BYTE>> {
            DWORD needed = 0;
            ::GetTokenInformation(token, what, nullptr, 0, &needed);
            if (needed == 0) return std::nullopt;
            std::vector<BYTE> buffer(needed);
            if (!::GetTokenInformation(token, what, buffer.data(), needed, &needed)) return std::nullopt;
            const PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
            if (!::IsValidSid(sid)) return std::nullopt;
            const auto* bytes = static_cast<const BYTE*>(sid);
            return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
        };
        auto user = ask(TokenUser);
        auto owner = ask(TokenOwner);
        if (!user || !owner) return std::nullopt;
        return OwnSids{std::move(*user), std::move(*owner)};
    }();
    return sids;
}

}  // namespace

std::optional<bool> File::isThisUsers() const {
    if (handle_ < 0) return std::nullopt;
    // A volume that keeps no owners (FAT, exFAT) gives every file to whoever mounted it: nothing to tell apart.
    DWORD volumeFlags = 0;
    if (!::GetVolumeInformationByHandleW(handleOf(handle_), nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0)) return std::nullopt;
    if (!(volumeFlags & FILE_PERSISTENT_ACLS)) return true;
    const auto& own = ownSids();
    if (!own) return std::nullopt;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handleOf(handle_), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const bool ours = owner && ::IsValidSid(owner) &&
                      (::EqualSid(owner, const_cast<BYTE*>(own->user.data())) || ::EqualSid(owner, const_cast<BYTE*>(own->owner.data())));
    ::LocalFree(descriptor);
    return ours;
}

File::Lock File::tryLock() {
    OVERLAPPED whole{};
    if (handle_ < 0) return Lock::Failed;
    if (::LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) return Lock::Taken;
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Lock::Held : Lock::Failed;
}

bool File::sync() { return handle_ >= 0 && !faulted(FileCall::Sync) && ::FlushFileBuffers(handleOf(handle_)); }

bool File::close() {
    if (handle_ < 0) return true;
    const bool failed = faulted(FileCall::Close);
    const bool ok = ::CloseHandle(handleOf(handle_)) && !failed;
    handle_ = -1;
    return ok;
}

LinkStatus linkNew(const std::string& existing, const std::string& newName) {
    const SystemPath from = systemPath(existing), to = systemPath(newName);
    if (from.named != Named::File || to.named != Named::File) return LinkStatus::Failed;
    if (!faulted(FileCall::Link) && ::CreateHardLinkW(to.wide.c_str(), from.wide.c_str(), nullptr)) return LinkStatus::Done;
    switch (::GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return LinkStatus::Exists;
    // FAT and exFAT answer ERROR_INVALID_FUNCTION; network shares without links the others.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return LinkStatus::Unsupported;
    default: return LinkStatus::Failed;
    }
}

RenameStatus renameOver(const std::string& from, const std::string& to) {
    const SystemPath source = systemPath(from), target = systemPath(to);
    if (source.named != Named::File || target.named != Named::File) return RenameStatus::Failed;
    if (faulted(FileCall::Rename)) return heldElsewhere(::GetLastError()) ? RenameStatus::Held : RenameStatus::Failed;
    const auto move = [&] {
        // Write-through: the call returns only once the new name is on the disk.
        return ::MoveFileExW(source.wide.c_str(), target.wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    };
    // A file that is there keeps what Windows keeps apart from its bytes (its access rules, its creation time, its
    // other streams): ReplaceFileW moves them onto the copy, where a plain
    // rename would leave the copy with the folder's defaults. Access rules that cannot be merged (another owner)
    // do not stop it. The call has no write-through; the caller flushes the folder.
    if (pathKind(to) == PathKind::Regular) {
        // The hidden, system and archive attributes are not among what ReplaceFileW promises to keep: the copy
        // takes them itself, which also serves the plain rename below. (Read-only files are never replaced.)
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD attributes = ::GetFileAttributesW(target.wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept))
            ::SetFileAttributesW(source.wide.c_str(), attributes & kKept);
        // A file held open elsewhere without delete sharing cannot be replaced either way; asked first, because
        // Wine's ReplaceFileW leaves a temporary file of its own behind when it fails there.
        if (!Handle(::CreateFileW(target.wide.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)).valid() &&
            heldElsewhere(::GetLastError()))
            return RenameStatus::Held;
        if (::ReplaceFileW(target.wide.c_str(), source.wide.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
            return RenameStatus::Done;
        switch (::GetLastError()) {
        // The old file is gone and the copy still has its own name: give it the name.
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
            return pathKind(to) == PathKind::Missing && ::MoveFileExW(source.wide.c_str(), target.wide.c_str(), MOVEFILE_WRITE_THROUGH)
                       ? RenameStatus::Done
                       : RenameStatus::Failed;
        // Both have their names still. A file system or share that cannot replace this way (or a replaced file
        // whose attributes cannot be moved) is renamed over as before.
        default: break;
        }
    }
    // A file that another program holds open without delete sharing is not replaced: the call fails. Windows
    // answers that with the same code as a name that may not be replaced, so both count as a failure here,
    // never as a cue to write into a file someone else holds.
    return move() ? RenameStatus::Done : RenameStatus::Failed;
}

bool removeFile(const std::string& path) {
    const SystemPath at = systemPath(path);
    return at.named == Named::File && !faulted(FileCall::Remove) && ::DeleteFileW(at.wide.c_str());
}

bool flushFolder(const std::string& folder) {
    // Windows documents no flush for a folder, and CreateHardLinkW, DeleteFileW and ReplaceFileW have no
    // write-through. NTFS keeps names in its journal, so after a crash a link, a removal or a replacement is
    // there whole or not at all; a flush of a handle on the folder (opened for writing, as a flush needs, which
    // takes the backup flag for a folder) has NTFS write that journal out before it returns, so what was
    // reported done stays done.
    const SystemPath at = systemPath(folder);
    if (at.named != Named::File) return false;
    const Handle handle(::CreateFileW(at.wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() && ::FlushFileBuffers(handle.get());
}

void syncFolderOf(const std::string& path) {
    // Where the system refuses the handle or the flush (FAT, a network share, a folder we may not write), a name
    // is as lasting as that file system makes it, and nothing more can be asked of it.
    flushFolder(folderOf(path));
}

// Tried with the system's own calls, past the fault seam: a fault a test asked for is left for its own call.
Capabilities capabilitiesOf(const std::string& folder) {
    Capabilities can;
    const SystemPath at = systemPath(folder);
    if (at.named != Named::File) return can;
    std::wstring probe;
    for (int attempt = 0; attempt < 100 && probe.empty(); ++attempt) {
        const SystemPath candidate = systemPath(windows::joinPath(folder, kTemporaryPrefix + uniqueSuffix()));
        if (candidate.named != Named::File) return can;
        const HANDLE made = ::CreateFileW(candidate.wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            ::CloseHandle(made);
            probe = candidate.wide;
        } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return can;
        }
    }
    if (probe.empty()) return can;
    const std::wstring other = probe + L".probe";
    can.hardLinks = ::CreateHardLinkW(other.c_str(), probe.c_str(), nullptr);
    ::DeleteFileW(other.c_str());
    // Windows makes no FIFOs in a folder (its pipes live apart, under \\.\pipe\) and keeps no permission bits. The
    // read-only attribute is all there is, and File::open refuses to update a file that has it, whoever asks.
    ::DeleteFileW(probe.c_str());
    return can;
}

}  // namespace files
