// The folders of a Windows system where games are installed and keep their save files: the user's known
// folders, read as UTF-16 so a Japanese user name works on any Windows, and the fixed drives.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

#include "finder/save_finder.h"

namespace finder {
namespace fs = std::filesystem;

namespace {

fs::path knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    // Not made when missing (Saved Games is made only by the games that use it).
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    fs::path folder = SUCCEEDED(result) && path ? fs::path(path) : fs::path();
    CoTaskMemFree(path);
    return folder;
}

// Under Wine (the program runs there too), a drive that stands for the whole Linux file system (Z: by default)
// is no Windows disk: searching it would offer any save file of the system, even another user's test copy in
// /tmp. Wine's drive_c is searched as C:, and a drive mapped to a Linux folder of its own stays.
bool isWinesLinuxRoot(const wchar_t* top) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto unixName = kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name"))) : nullptr;
    if (!unixName) return false;  // Windows itself
    char* name = unixName(top);
    const bool root = name && std::string_view(name) == "/";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return root;
}

}  // namespace

WindowsFolders WindowsFolders::ofThisSystem() {
    WindowsFolders folders;
    folders.localAppData = knownFolder(FOLDERID_LocalAppData);
    folders.programFiles = knownFolder(FOLDERID_ProgramFiles);
    folders.programFilesX86 = knownFolder(FOLDERID_ProgramFilesX86);
    folders.documents = knownFolder(FOLDERID_Documents);
    folders.savedGames = knownFolder(FOLDERID_SavedGames);
    folders.desktop = knownFolder(FOLDERID_Desktop);
    // Fixed drives only: a network drive or a CD would keep the search waiting, and a memory card is not where a
    // game is installed.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (DWORD{1} << letter))) continue;
        const wchar_t top[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
        if (GetDriveTypeW(top) == DRIVE_FIXED && !isWinesLinuxRoot(top)) folders.fixedDrives.emplace_back(top);
    }
    return folders;
}

// Games run natively here: there are no Wine prefixes.
std::vector<fs::path> windowsDrives(const Environment&, const Over&) { return {}; }

std::vector<Place> placesOfThisSystem(const Environment&, const Over&) { return windowsPlaces(WindowsFolders::ofThisSystem()); }

}  // namespace finder
