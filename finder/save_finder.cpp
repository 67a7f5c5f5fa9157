#include "finder/save_finder.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "files/files.h"
#include "finder/on_disk.h"

namespace finder {
namespace fs = std::filesystem;

namespace {

template <typename Char>
Char lower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Names compared in any letter case of their ASCII letters.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithLetters(std::string_view a, std::string_view b) { return a.size() >= b.size() && sameLetters(a.substr(0, b.size()), b); }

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

constexpr std::string_view kSaveName = "DK4_save.dat";

}  // namespace

Environment Environment::ofThisProcess() {
    return {pathOf(files::homeFolder()), files::environmentVariable("WINEPREFIX"), files::environmentVariable("XDG_DATA_HOME"),
            pathOf(files::configFolder())};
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
        const fs::path virtualStore = folders.localAppData / "VirtualStore";
        std::vector<fs::path> stores;
        files::listFolder(textOf(virtualStore), [&](const files::FolderEntry& entry) {
            const fs::path store = virtualStore / pathOf(entry.name);
            if (startsWithLetters(entry.name, "program files") && leadsToFolder(entry, store)) stores.push_back(store);
            return true;
        });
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
    std::int64_t written;
};

// A file of the save file's name, as the system sees it: a link counts when it leads to a file (and is as old
// as that file).
void takeIfSave(const fs::path& path, std::vector<Found>& found) {
    if (const auto stamp = files::stampOf(textOf(path))) found.push_back({path, stamp->modified});
}

// Calls folder(path, name, linked) for each folder in a folder that the search may enter, and takes each save
// file there, until over() says to stop. A link to a folder is entered only where followLinks says so; the file
// layer lists no folder that leads elsewhere on Windows as a folder (its junctions, and under Wine the links of
// the Linux side), so none is entered there.
template <typename EnterFolder, typename Stop>
void listFolder(const fs::path& path, bool followLinks, std::vector<Found>& found, const EnterFolder& folder, const Stop& over) {
    files::listFolder(textOf(path), [&](const files::FolderEntry& entry) {
        if (over()) return false;
        const auto at = [&] { return path / pathOf(entry.name); };
        switch (entry.kind) {
        case files::EntryKind::Folder: folder(at(), entry.name, false); break;
        // A link to the save file counts; a link to a folder is followed only where it is let.
        case files::EntryKind::Link:
            if (sameLetters(entry.name, kSaveName)) takeIfSave(at(), found);
            else if (followLinks && files::isFolder(textOf(at()))) folder(at(), entry.name, true);
            break;
        case files::EntryKind::File:
        case files::EntryKind::Other:
            if (sameLetters(entry.name, kSaveName)) takeIfSave(at(), found);
            break;
        }
        return true;
    });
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
        listFolder(folder.path, folder.within == Within::UserFolder, found, [&](const fs::path& path, std::string_view name, bool linked) {
            // Wine's own system folder, and Windows', hold thousands of files and never a game's.
            if (folder.within == Within::Drive && sameLetters(name, "windows")) return;
            if (folder.depth + 1 > folder.maxDepth) return;
            // A linked folder is told apart by where it leads: the same Documents linked from two prefixes,
            // or also searched as a place of its own, is searched once.
            const auto real = linked ? files::realPath(textOf(path)) : std::nullopt;
            if (linked && !real) return;
            if (!seen.insert(folderKey(linked ? pathOf(*real) : path)).second) return;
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
