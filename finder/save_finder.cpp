#include "finder/save_finder.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace finder {
namespace fs = std::filesystem;

namespace {

template <typename Char>
Char lower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Names compared in any letter case of their ASCII letters; a name of the system's own characters (UTF-16 on
// Windows) against a name of ours.
template <typename Char>
bool sameLetters(std::basic_string_view<Char> a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](Char x, char y) { return lower(x) == static_cast<Char>(lower(y)); });
}
bool sameLetters(std::string_view a, std::string_view b) { return sameLetters<char>(a, b); }
#ifdef _WIN32
bool sameLetters(std::wstring_view a, std::string_view b) { return sameLetters<wchar_t>(a, b); }
#endif

template <typename Char>
bool startsWithLetters(std::basic_string_view<Char> a, std::string_view b) {
    return a.size() >= b.size() && sameLetters(a.substr(0, b.size()), b);
}
template <typename Char>
bool startsWithLetters(const std::basic_string<Char>& a, std::string_view b) {
    return startsWithLetters(std::basic_string_view<Char>(a), b);
}

// A folder as the search tells folders apart. Windows names a folder in any letter case.
std::string folderKey(const fs::path& folder) {
    const fs::path normal = folder.lexically_normal();
#ifdef _WIN32
    std::wstring name = normal.native();
    while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    for (wchar_t& c : name) c = c == L'/' ? L'\\' : lower(c);
    return std::string(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
#else
    std::string name = normal.native();
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
#endif
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

Environment Environment::ofThisProcess() {
    return {fs::path(variable("HOME")), variable("WINEPREFIX"), variable("XDG_DATA_HOME"), variable("XDG_CONFIG_HOME")};
}

std::vector<std::string> steamLibraryPaths(std::string_view vdf) {
    // Keys and values are quoted strings with backslash escapes; a key followed by '{' opens a block.
    std::vector<std::string> paths;
    std::set<std::string> named;  // a list may name a library many thousand times
    std::optional<std::string> key;
    int depth = 0;
    std::size_t i = 0;
    while (i < vdf.size()) {
        const char c = vdf[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
            while (i < vdf.size() && vdf[i] != '\n') ++i;
        } else if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            key.reset();
            ++i;
        } else {
            std::string token;
            if (c == '"') {
                for (++i; i < vdf.size() && vdf[i] != '"'; ++i) {
                    if (vdf[i] == '\\' && i + 1 < vdf.size()) ++i;
                    token += vdf[i];
                }
                ++i;  // the closing quote
            } else {
                while (i < vdf.size() && std::string_view(" \t\r\n{}\"").find(vdf[i]) == std::string_view::npos) token += vdf[i++];
            }
            if (!key) {
                key = std::move(token);
                continue;
            }
            const bool numbered = depth == 1 && !key->empty() && std::all_of(key->begin(), key->end(), [](char d) { return d >= '0' && d <= '9'; });
            if ((sameLetters(*key, "path") || numbered) && !token.empty() && named.insert(token).second) paths.push_back(token);
            key.reset();
        }
    }
    return paths;
}

std::optional<std::string> lutrisPrefix(std::string_view yml) {
    std::size_t start = 0;
    while (start < yml.size()) {
        std::size_t end = yml.find('\n', start);
        if (end == std::string_view::npos) end = yml.size();
        std::string_view line = yml.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        // Only indented: the key of the game's own section, not a top-level one.
        if (first == 0 || first == std::string_view::npos || line.substr(first, 7) != "prefix:") continue;
        std::string_view value = line.substr(first + 7);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

#ifndef _WIN32
namespace {

// A folder as a player reads it: below the home, from "~".
std::string shortened(const fs::path& folder, const fs::path& home) {
    const fs::path normal = folder.lexically_normal();
    if (!home.empty()) {
        const fs::path below = normal.lexically_relative(home.lexically_normal());
        if (below == ".") return "~";
        if (!below.empty() && *below.begin() != "..") return (fs::path("~") / below).generic_string();
    }
    return normal.generic_string();
}

}  // namespace
#endif

std::optional<PrefixName> prefixOf(const fs::path& file, const fs::path& home) {
#ifdef _WIN32
    // Games run natively here: a folder named drive_c is just a folder.
    (void)file;
    (void)home;
    return std::nullopt;
#else
    const std::vector<fs::path> parts(file.begin(), file.end());
    std::size_t drive = parts.size();
    for (std::size_t i = parts.size(); i-- > 1;) {
        if (sameLetters(parts[i].string(), "drive_c")) {
            drive = i;
            break;
        }
    }
    if (drive == parts.size()) return std::nullopt;
    fs::path prefix;
    for (std::size_t i = 0; i < drive; ++i) prefix /= parts[i];
    // Proton: <library>/steamapps/compatdata/<app id>/pfx/drive_c
    if (drive >= 5 && parts[drive - 1] == "pfx" && parts[drive - 3] == "compatdata" && parts[drive - 4] == "steamapps") {
        const std::string app = "Steam " + parts[drive - 2].string();
        return PrefixName{app, app + " (" + shortened(prefix.parent_path().parent_path().parent_path().parent_path(), home) + ")"};
    }
    const std::string folder = shortened(prefix, home);
    return PrefixName{folder, folder};
#endif
}

bool entersReparseFolder(std::uint32_t reparseTag) {
    // IO_REPARSE_TAG_CLOUD and its sixteen variants, which differ in bits 12 to 15.
    return (reparseTag & ~std::uint32_t{0xF000}) == 0x9000001Au;
}

std::vector<Place> windowsPlaces(const WindowsFolders& folders) {
    std::vector<Place> places;
    const auto add = [&](const fs::path& folder, int depth, bool drive) {
        if (folder.empty()) return;
        const std::string key = folderKey(folder);
        if (std::none_of(places.begin(), places.end(), [&](const Place& p) { return folderKey(p.folder) == key; }))
            places.push_back({folder, depth, drive});
    };
    // Three folders deep: Program Files (x86)\<maker>\<game>\<saves>, Documents\My Games\<game>\<saves>.
    constexpr int kGameDepth = 3;
    if (!folders.localAppData.empty()) {
        std::vector<fs::path> stores;
        std::error_code ec;
        for (fs::directory_iterator it(folders.localAppData / "VirtualStore", fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code kind;
            if (startsWithLetters(it->path().filename().native(), "program files") && it->is_directory(kind)) stores.push_back(it->path());
        }
        std::sort(stores.begin(), stores.end());
        for (const fs::path& store : stores) add(store, kGameDepth, false);
    }
    add(folders.programFilesX86, kGameDepth, false);
    add(folders.programFiles, kGameDepth, false);
    add(folders.documents, kGameDepth, false);
    add(folders.savedGames, 2, false);
    add(folders.desktop, 2, false);
    // C:\Games\<game>, D:\<game>, D:\Games\<maker>\<game>.
    for (const fs::path& drive : folders.fixedDrives) add(drive, 3, true);
    return places;
}

namespace {

struct Found {
    fs::path path;
    fs::file_time_type written;
};

// A file of the save file's name, as the system sees it: a link counts when it leads to a file (and is as old
// as that file).
void takeIfSave(const fs::path& path, std::vector<Found>& found) {
    std::error_code kind, age;
    if (!fs::is_regular_file(path, kind)) return;
    const fs::file_time_type written = fs::last_write_time(path, age);
    if (!age) found.push_back({path, written});
}

// Calls folder(path, name, linked) for each folder in a folder that the search may enter, and takes each save
// file there, until over() says to stop. A link to a folder is entered only where followLinks says so.
template <typename EnterFolder, typename Stop>
void listFolder(const fs::path& path, bool followLinks, std::vector<Found>& found, const EnterFolder& folder, const Stop& over) {
#ifdef _WIN32
    // The system's own listing: it tells a junction or a link from a folder, which the C++ library here does not
    // (it follows every one).
    (void)followLinks;  // Windows' own user folders are folders; the links among them are for old programs
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (over()) break;
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = data.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !entersReparseFolder(data.dwReserved0)) continue;
            // A cloud folder whose entries are not on this computer yet: listing it would fetch them.
            constexpr DWORD kRecallOnOpen = 0x40000;  // FILE_ATTRIBUTE_RECALL_ON_OPEN, newer than these headers
            if (attributes & kRecallOnOpen) continue;
            folder(path / name, name, false);
        } else if (sameLetters(name, "DK4_save.dat")) {
            takeIfSave(path / name, found);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
#else
    std::error_code ec;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (over()) break;
        const fs::directory_entry& entry = *it;
        const fs::path file = entry.path().filename();
        const std::string& name = file.native();
        std::error_code kind;
        if (entry.is_symlink(kind)) {
            // A link to the save file counts; a link to a folder is followed only where it is let.
            if (sameLetters(name, "DK4_save.dat")) takeIfSave(entry.path(), found);
            else if (followLinks && entry.is_directory(kind)) folder(entry.path(), std::string_view(name), true);
        } else if (entry.is_directory(kind)) {
            folder(entry.path(), std::string_view(name), false);
        } else if (sameLetters(name, "DK4_save.dat")) {
            takeIfSave(entry.path(), found);
        }
    }
#endif
}

}  // namespace

std::vector<fs::path> findSaves(const std::vector<Place>& places, const Limits& limits, const std::atomic<bool>* stop) {
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    const auto over = [&] { return (stop && stop->load()) || std::chrono::steady_clock::now() >= deadline; };
    // Where in a prefix's drive a folder lies: a user's folder (drive_c/users/<name>) is where Wine links the
    // user's Documents, Desktop and the like to the home's own, and a game may save there. Those links are
    // followed, one level: never the links inside them, nor any other (a loop, or the whole home).
    enum class Within { Other, Drive, Users, UserFolder };
    struct Folder {
        fs::path path;
        int depth;
        int maxDepth;
        Within within;
    };
    std::deque<Folder> queue;
    // Places may lie inside one another (C:\ and C:\Program Files): each folder is searched once, from the
    // place named first.
    std::set<std::string> seen;
    for (const Place& place : places)
        if (seen.insert(folderKey(place.folder)).second)
            queue.push_back({place.folder, 0, std::min(place.depth, limits.depth), place.drive ? Within::Drive : Within::Other});
    std::vector<Found> found;
    while (!queue.empty() && !over()) {
        const Folder folder = std::move(queue.front());
        queue.pop_front();
        listFolder(folder.path, folder.within == Within::UserFolder, found, [&](const fs::path& path, auto name, bool linked) {
            // Wine's own system folder, and Windows', hold thousands of files and never a game's.
            if (folder.within == Within::Drive && sameLetters(name, "windows")) return;
            if (folder.depth + 1 > folder.maxDepth) return;
            // A linked folder is told apart by where it leads: the same Documents linked from two prefixes,
            // or also searched as a place of its own, is searched once.
            std::error_code ec;
            const std::string key = linked ? folderKey(fs::canonical(path, ec)) : folderKey(path);
            if (ec || !seen.insert(key).second) return;
            const Within within = folder.within == Within::Drive && sameLetters(name, "users") ? Within::Users
                                  : folder.within == Within::Users                           ? Within::UserFolder
                                                                                             : Within::Other;
            queue.push_back({path, folder.depth + 1, folder.maxDepth, within});
        }, over);
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written > b.written; });
    std::vector<fs::path> saves;
    for (Found& f : found) saves.push_back(std::move(f.path));
    return saves;
}

std::vector<fs::path> findSaves(const std::vector<fs::path>& drives, const Limits& limits, const std::atomic<bool>* stop) {
    std::vector<Place> places;
    for (const fs::path& drive : drives) places.push_back({drive, limits.depth, true});
    return findSaves(places, limits, stop);
}

}  // namespace finder
