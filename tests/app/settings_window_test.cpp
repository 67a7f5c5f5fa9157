// The window keeps its settings where the settings library says they live, and names that place when it cannot.
#include <QFile>
#include <filesystem>
#include <fstream>

#include "install_tree.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::EnvironmentValue;
using testsupport::installInto;
using testsupport::touch;
using Shown = app::Shown;
using ShownList = QList<Shown>;

// Same steps as the location test, reached through the settings namespace's executable-path seam.
TEST_F(WindowTest, InstalledProgramKeepsItsSettingsInTheConfigFolder) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test body, so nothing below runs on Windows.
    GTEST_SKIP() << "on Windows the settings file stays beside the exe: no XDG folders";
#endif
    const fs::path exe = installInto(dir / "usr");
    settings::setExecutablePathForTests(qpath(exe));
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    const fs::path ini = dir / "cfg" / "mizutamaguruma" / "mizutamaguruma.ini";

    // The first start finds no save path in the settings and shows kFileMissing.
    auto form = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_TRUE(form->close());
    std::ifstream in(ini, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=\r\n");
    // Folder permissions are checked owner-only for the created folder and for the XDG_CONFIG_HOME
    // folder it made.
    EXPECT_EQ(fs::status(ini.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "cfg").permissions(), fs::perms::owner_all);
    // Nothing beside the executable.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);

    // The next start reads it from there.
    std::ofstream(ini, std::ios::binary) << "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=/nowhere/DK4_save.dat\r\n";
    form = start();
    app::Dialogs::takeShown();
    EXPECT_EQ(form->DatLabel()->text(), QStringLiteral("/nowhere/DK4_save.dat"));
}

TEST_F(WindowTest, ConfigFolderThatCannotBeMadeNamesTheSettingsPath) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the settings file stays beside the exe: no XDG folders";
#endif
    settings::setExecutablePathForTests(qpath(installInto(dir / "usr")));
    // A plain file where cfg must be a folder makes folder creation fail.
    touch(dir / "cfg");  // a file where the folder should be: refused for root too
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    auto form = start();
    app::Dialogs::takeShown();
    // Closing reports failure because the settings cannot be written.
    EXPECT_FALSE(form->close());
    const QString path = qpath(dir / "cfg") + "/mizutamaguruma/mizutamaguruma.ini";
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, path + QStringLiteral(" に書き込めません.")};
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    // Removing the file lets the second close create the folder and write.
    fs::remove(dir / "cfg");
    EXPECT_TRUE(form->close());
}

}  // namespace
