// Where the settings file lives: beside the executable unless the program runs where the install step put it,
// then in the desktop's per-user configuration folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_tree.h"
#include "qt_paths.h"
#include "save_image.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::installInto;
using testsupport::qpath;
using testsupport::touch;

TEST(SettingsLocation, InstalledOnlyWhereTheInstallStepPutTheExecutable) {
    testsupport::TempDir dir;
    const fs::path installed = installInto(dir / "prefix");
    touch(dir / "prefix" / "app" / "mizutamaguruma");        // a build tree beside an install
    touch(dir / "home" / "bin" / "mizutamaguruma");          // a copy in a bin folder of the player's own
    touch(dir / "portable" / "mizutamaguruma");
    touch(dir / "markerless" / "bin" / "mizutamaguruma");    // a marker that is a folder marks nothing
    fs::create_directories(dir / "markerless" / "share" / "mizutamaguruma" / "installed");

    EXPECT_TRUE(settings::runsInstalled(qpath(installed)));
    EXPECT_TRUE(settings::runsInstalled(qpath(dir / "prefix" / "bin" / "." / "mizutamaguruma")));
    for (const fs::path& exe : {dir / "prefix" / "app" / "mizutamaguruma", dir / "home" / "bin" / "mizutamaguruma",
                                dir / "portable" / "mizutamaguruma", dir / "markerless" / "bin" / "mizutamaguruma"})
        EXPECT_FALSE(settings::runsInstalled(qpath(exe))) << exe;
}

}  // namespace
