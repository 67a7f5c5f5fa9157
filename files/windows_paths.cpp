// The rules of Windows paths that need no system call: where a path's folder is, how a name joins a folder, and
// what a symbolic link's reparse data says. Built and tested on every system, used by the Windows file layer.
#include "files/windows_paths.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

namespace files::windows {
namespace {

// The prefixes looked for here are ASCII; Windows compares them without regard to case.
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
    return true;
}

bool isRoot(const std::string& folder) {
    return folder.empty() || folder.back() == '\\' || folder.back() == '/';
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The drive or share a path starts with ("C:", "\\\\server\\share", "\\\\?\\C:"), without a separator after
// it; empty for a path with neither, which lies on the current drive.
std::string rootOf(const std::string& path) {
    const auto afterParts = [&path](std::size_t from, int parts) {
        std::size_t at = from;
        for (int i = 0; i < parts; ++i) {
            while (at < path.size() && !isSeparator(path[at])) ++at;
            if (i + 1 < parts && at < path.size()) ++at;
        }
        return path.substr(0, at);
    };
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return afterParts(8, 2);
    if (path.rfind("\\\\?\\", 0) == 0) return afterParts(4, 1);
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return afterParts(2, 2);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return "";
}

}  // namespace

bool isDriveRoot(std::wstring_view text) {
    return text.size() >= 3 && std::iswalpha(text[0]) && text[1] == L':' && text[2] == L'\\';
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return isRoot(folder) ? folder + name : folder + "\\" + name;
}

std::string folderOf(const std::string& path) {
    // The root keeps its separator ("C:\", "\"); a name on a drive without one lies in that drive's current folder.
    const std::size_t prefix = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    const bool drive = path.size() >= prefix + 2 && path[prefix + 1] == ':';
    const std::size_t rootEnd = drive ? prefix + 2 : prefix;
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos || separator < rootEnd) return drive ? path.substr(0, rootEnd) + "." : ".";
    if (separator == rootEnd) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

Reparse readReparseData(const unsigned char* data, std::size_t size) {
    constexpr unsigned long kSymbolicLinkTag = 0xA000000CUL;  // IO_REPARSE_TAG_SYMLINK
    constexpr unsigned long kRelative = 1;                    // SYMLINK_FLAG_RELATIVE
    constexpr std::size_t kHeader = 8;                        // tag, length of the rest, a reserved word
    constexpr std::size_t kNames = kHeader + 12;              // two name offsets and lengths, the flags
    const auto u16 = [data](std::size_t at) { return static_cast<std::size_t>(data[at] | data[at + 1] << 8); };
    const auto u32 = [data](std::size_t at) {
        return static_cast<unsigned long>(data[at]) | static_cast<unsigned long>(data[at + 1]) << 8 |
               static_cast<unsigned long>(data[at + 2]) << 16 | static_cast<unsigned long>(data[at + 3]) << 24;
    };
    Reparse result;
    if (data == nullptr || size < kHeader) return result;
    if (u32(0) != kSymbolicLinkTag) {
        result.kind = ReparseKind::Other;
        return result;
    }
    const std::size_t end = kHeader + u16(4);
    if (end > size || end < kNames) return result;
    const std::size_t offset = u16(8), length = u16(10);
    if (length == 0 || length % 2 != 0 || kNames + offset + length > end) return result;
    std::wstring target(length / 2, L'\0');
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<wchar_t>(u16(kNames + offset + 2 * i));
    result.relative = (u32(16) & kRelative) != 0;
    if (!result.relative) {
        // An absolute target is kept in the system's own form: \??\C:\... or \??\UNC\server\share\...
        if (startsWithNoCase(target, L"\\??\\UNC\\")) {
            target = L"\\\\" + target.substr(8);
        } else if (startsWithNoCase(target, L"\\??\\")) {
            target = isDriveRoot(std::wstring_view(target).substr(4)) ? target.substr(4) : L"\\\\?\\" + target.substr(4);
        } else {
            return result;
        }
    }
    result.kind = ReparseKind::SymbolicLink;
    result.target = std::move(target);
    return result;
}

std::string linkTargetPath(const std::string& link, const std::string& target, bool relative) {
    if (!relative) return target;
    if (!target.empty() && isSeparator(target[0])) return rootOf(link) + target;
    return joinPath(folderOf(link), target);
}

bool isOwnFolder(std::uint32_t reparseTag) {
    // IO_REPARSE_TAG_CLOUD and its sixteen variants, which differ in bits 12 to 15.
    return (reparseTag & ~std::uint32_t{0xF000}) == 0x9000001Au;
}

}  // namespace files::windows
