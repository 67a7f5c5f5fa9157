// Where a Windows game keeps its files on a Linux desktop (Wine and Proton prefixes), and a search there for
// the game's save file that is bounded in depth and time. Plain C++: testable without a display, and built for
// Windows too, where there are no prefixes to look in.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder {

// What the places of the prefixes depend on: the home folder and the environment variables that move them.
struct Environment {
    std::filesystem::path home;
    std::string winePrefix;     // $WINEPREFIX
    std::string xdgDataHome;    // $XDG_DATA_HOME
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME
    static Environment ofThisProcess();
};

// The C: drives (each prefix's drive_c folder) of the Wine prefixes on this desktop: $WINEPREFIX and
// ~/.wine, Steam's Proton prefixes in every Steam library (the Flatpak and Snap Steam's too), Lutris's and
// Bottles' prefixes. Each drive once, only those that exist. Empty where games run natively (Windows).
std::vector<std::filesystem::path> windowsDrives(const Environment& env);

// The library folders a Steam libraryfolders.vdf lists: "path" values, and the numbered values of its older
// form.
std::vector<std::string> steamLibraryPaths(std::string_view vdf);
// The Wine prefix a Lutris game's configuration names ("prefix:" of its game section).
std::optional<std::string> lutrisPrefix(std::string_view yml);

struct Limits {
    int depth = 8;  // folders below a drive
    std::chrono::milliseconds time{4000};
};

// Files named DK4_save.dat in any letter case under the drives, the most recently written first. Shallow
// folders are searched before deep ones; links to folders are not followed (Wine links a prefix's user
// folders to the home). Stops at the limits, or as soon as *stop is true.
std::vector<std::filesystem::path> findSaves(const std::vector<std::filesystem::path>& drives, const Limits& limits,
                                             const std::atomic<bool>* stop = nullptr);

}  // namespace finder
