// The folders backup and restore are tried in, shared by the tests every platform runs and those only POSIX
// systems run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "files/faults.h"
#include "files/files.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace backuptest {

namespace fs = std::filesystem;

class BackupTest : public ::testing::Test {
protected:
    std::string savePath() const { return (dir / "DK4_save.dat").string(); }
    std::string backupPath() const { return backup::backupPathFor(savePath()); }
    // Nothing but the save file and its backup may be left in the folder: no temporary files.
    std::size_t filesInFolder() const { return testsupport::entriesIn(dir.path()); }
    testsupport::TempDir dir;
};

// Everything in a folder, by name, with each regular file's bytes: a whole-folder compare shows a stray
// temporary file, a lost backup or a save file changed half-way.
inline std::map<std::string, std::vector<std::uint8_t>> folderState(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = testsupport::utf8Path(entry.path().filename());
        state[name] = entry.is_regular_file() && !entry.is_symlink() ? testsupport::readFile(entry.path()) : std::vector<std::uint8_t>{};
    }
    return state;
}

class RestoreTest : public BackupTest {
protected:
    void TearDown() override { files::faults::clear(); }
    // The game's folder lives elsewhere; the save path is a link into it.
    fs::path gameFolder() const { return dir / "game"; }
    fs::path realSave() const { return gameFolder() / "DK4_save.dat"; }
    void linkSavePathIntoGameFolder() const {
        fs::create_directory(gameFolder());
        fs::create_symlink("game/DK4_save.dat", savePath());  // relative, as a player would make it
    }
};

}  // namespace backuptest
