// The places where Wine, Steam's Proton, Lutris and Bottles keep their prefixes on a Linux desktop.
#include <algorithm>
#include <limits>
#include <set>

#include "files/files.h"
#include "finder/on_disk.h"
#include "finder/save_finder.h"

namespace finder {
namespace fs = std::filesystem;

namespace {

// Configuration files of a few kilobytes; anything far larger is not one.
constexpr std::int64_t kLargestConfiguration = std::int64_t{1} << 20;

std::string readConfiguration(const fs::path& path) { return files::readSmallFile(textOf(path), kLargestConfiguration).value_or(""); }

std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    files::listFolder(textOf(folder), [&](const files::FolderEntry& entry) {
        const fs::path path = folder / pathOf(entry.name);
        if (leadsToFolder(entry, path)) found.push_back(path);
        return true;
    });
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> filesEndingIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    files::listFolder(textOf(folder), [&](const files::FolderEntry& entry) {
        const std::string& name = entry.name;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(folder / pathOf(name));
        return true;
    });
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<fs::path> windowsDrives(const Environment& env, const Over& over) {
    const auto stopped = [&] { return over && over(); };
    const fs::path& home = env.home;
    if (home.empty() || !home.is_absolute()) return {};
    const auto absoluteOr = [](const std::string& value, const fs::path& otherwise) {
        const fs::path p(value);
        return !value.empty() && p.is_absolute() ? p : otherwise;
    };
    const fs::path dataHome = absoluteOr(env.xdgDataHome, home / ".local/share");
    const fs::path flatpak = home / ".var/app";

    std::vector<fs::path> prefixes;
    if (!env.winePrefix.empty()) prefixes.emplace_back(env.winePrefix);
    prefixes.push_back(home / ".wine");

    // Steam: its own folder is its first library; libraryfolders.vdf lists every library, itself included.
    const fs::path steamRoots[] = {
        home / ".steam/steam", home / ".steam/root", dataHome / "Steam", home / ".local/share/Steam",
        flatpak / "com.valvesoftware.Steam/.local/share/Steam", flatpak / "com.valvesoftware.Steam/data/Steam",
        home / "snap/steam/common/.local/share/Steam",
    };
    std::vector<fs::path> libraries;
    for (const fs::path& root : steamRoots) {
        libraries.push_back(root);
        for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
            for (const std::string& library : steamLibraryPaths(readConfiguration(root / list))) libraries.emplace_back(library);
    }
    for (const fs::path& library : libraries) {
        if (stopped()) break;
        for (const fs::path& game : subfolders(library / "steamapps/compatdata")) prefixes.push_back(game / "pfx");
    }

    // Lutris names each game's prefix in the game's configuration; its default place for them is ~/Games.
    std::vector<fs::path> lutrisGames = {dataHome / "lutris/games", flatpak / "net.lutris.Lutris/config/lutris/games",
                                         flatpak / "net.lutris.Lutris/data/lutris/games"};
    // A configuration folder not given as a whole path is no place to look: the search would depend on where
    // the program was started.
    if (env.configFolder.is_absolute()) lutrisGames.insert(lutrisGames.begin(), env.configFolder / "lutris/games");
    for (const fs::path& folder : lutrisGames) {
        for (const fs::path& config : filesEndingIn(folder, ".yml")) {
            if (auto prefix = lutrisPrefix(readConfiguration(config))) {
                if (prefix->size() >= 2 && prefix->compare(0, 2, "~/") == 0) prefixes.push_back(home / prefix->substr(2));
                else if (fs::path(*prefix).is_absolute()) prefixes.emplace_back(*prefix);
            }
        }
    }
    for (const fs::path& game : subfolders(home / "Games")) prefixes.push_back(game);

    // Bottles keeps every bottle in one folder.
    for (const fs::path& bottles : {dataHome / "bottles/bottles", flatpak / "com.usebottles.bottles/data/bottles/bottles"})
        for (const fs::path& bottle : subfolders(bottles)) prefixes.push_back(bottle);

    // ~/.steam/steam is a link to Steam's folder, and a prefix may be named twice: each drive once.
    std::vector<fs::path> drives;
    std::set<std::string> seen;
    for (const fs::path& prefix : prefixes) {
        if (stopped()) break;
        const fs::path drive = prefix / "drive_c";
        if (!files::isFolder(textOf(drive))) continue;
        const auto real = files::realPath(textOf(drive));
        if (!real || !seen.insert(*real).second) continue;
        drives.push_back(drive.lexically_normal());
    }
    return drives;
}

// Each prefix's drive as deep as the search's limits let.
std::vector<Place> placesOfThisSystem(const Environment& env, const Over& over) {
    std::vector<Place> places;
    for (fs::path& drive : windowsDrives(env, over)) places.push_back({std::move(drive), std::numeric_limits<int>::max(), true});
    return places;
}

}  // namespace finder
