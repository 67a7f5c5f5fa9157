// Where a Windows game keeps its files: on a Linux desktop in Wine and Proton prefixes, on Windows in the
// folders games are installed in and save into; and a search there for the game's save file that is bounded
// in depth and time. Plain C++: testable without a display, and built for Windows too. It reaches the disk only
// through the file layer (files/files.h); the one thing it asks Windows itself is where its known folders are.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder {

// What the places of the prefixes depend on: the home folder, the environment variables that move them and the
// configuration folder.
struct Environment {
    std::filesystem::path home;
    std::string winePrefix;     // $WINEPREFIX
    std::string xdgDataHome;    // $XDG_DATA_HOME
    std::filesystem::path configFolder;  // files::configFolder(): $XDG_CONFIG_HOME or ~/.config
    static Environment ofThisProcess();
};

// Says when a search has run out of time or been told to stop: what has been found so far is all there is.
using Over = std::function<bool()>;

// The C: drives (each prefix's drive_c folder) of the Wine prefixes on this desktop: $WINEPREFIX and
// ~/.wine, Steam's Proton prefixes in every Steam library (the Flatpak and Snap Steam's too), Lutris's and
// Bottles' prefixes. Each drive once, only those that exist. Empty where games run natively (Windows). Those
// found before over() says so, when it is given: a Steam library list may name thousands of folders.
std::vector<std::filesystem::path> windowsDrives(const Environment& env, const Over& over = {});

// The library folders a Steam libraryfolders.vdf lists: "path" values, and the numbered values of its older
// form.
std::vector<std::string> steamLibraryPaths(std::string_view vdf);
// The Wine prefix a Lutris game's configuration names ("prefix:" of its game section).
std::optional<std::string> lutrisPrefix(std::string_view yml);

// The folders of a Windows system where games are installed and keep their save files.
struct WindowsFolders {
    // %LOCALAPPDATA%: its VirtualStore holds the copies Windows made of the files an old game could not write
    // where they lie (under Program Files), and the game reads those copies from then on.
    std::filesystem::path localAppData;
    std::filesystem::path programFiles, programFilesX86;
    std::filesystem::path documents, savedGames, desktop;
    std::vector<std::filesystem::path> fixedDrives;  // the top folder of each fixed drive: C:\, D:\ ...
    // Read from the system (known folders, in UTF-16). Windows only.
    static WindowsFolders ofThisSystem();
};

// A folder to search, and how many folders deep below it.
struct Place {
    std::filesystem::path folder;
    int depth = 8;
    // The top of a drive: its system folder ("windows" in any case) holds thousands of files and never a
    // game's, and is left out.
    bool drive = false;
    bool operator==(const Place&) const = default;
};

// Where on a Windows system the save file is looked for, in this order: the VirtualStore copies of Program
// Files ("Program Files*" under %LOCALAPPDATA%\VirtualStore), Program Files (x86), Program Files, Documents,
// Saved Games, the desktop, then the top of each fixed drive, all a few folders deep (games are often
// installed in C:\Games or straight on D:\). Each folder once; empty names are left out. Reads the
// VirtualStore's folder, so it belongs on the search's thread.
std::vector<Place> windowsPlaces(const WindowsFolders& folders);

// Where the save file is looked for on this system: the drives of the Wine prefixes on Linux (windowsDrives),
// the Windows places on Windows (windowsPlaces of WindowsFolders::ofThisSystem()), nothing elsewhere.
std::vector<Place> placesOfThisSystem(const Environment& env, const Over& over = {});

// The Wine prefix a file lies in, named so that a player tells apart two saves whose last folders are the same
// (the same game in a Proton prefix and in ~/.wine): a Proton prefix by its Steam app id, and in full also by
// its Steam library ("Steam 2483190", "Steam 2483190 (~/.local/share/Steam)"); any other prefix by its folder
// ("~/.wine"). The home folder is written "~". Nothing for a file in no prefix (no drive_c above it), and on
// Windows, where games run natively.
struct PrefixName {
    std::string brief;
    std::string full;
    bool operator==(const PrefixName&) const = default;
};
std::optional<PrefixName> prefixOf(const std::filesystem::path& file, const std::filesystem::path& home);

struct Limits {
    int depth = 8;  // folders below a drive; a place's own depth may be smaller
    std::chrono::milliseconds time{4000};
};

// Files named DK4_save.dat in any letter case under the places, the most recently written first. Shallow
// folders are searched before deep ones, each folder once; links to folders (junctions on Windows) are not
// followed (Wine links a prefix's user folders to the home). Stops at the limits, or as soon as *stop is true.
std::vector<std::filesystem::path> findSaves(const std::vector<Place>& places, const Limits& limits,
                                             const std::atomic<bool>* stop = nullptr);
// The same under drives: each a drive's top folder, searched as deep as the limits let.
std::vector<std::filesystem::path> findSaves(const std::vector<std::filesystem::path>& drives, const Limits& limits,
                                             const std::atomic<bool>* stop = nullptr);

}  // namespace finder
