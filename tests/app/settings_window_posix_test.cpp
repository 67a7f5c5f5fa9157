// The window keeps its settings where the settings library says they live, and names that place when it cannot:
// for an installed program on a desktop with XDG folders. On Windows every copy keeps them beside the exe.
#include <QFile>
#include <filesystem>
#include <fstream>

#include "files/files.h"
#include "install_tree.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::contents;
using testsupport::EnvironmentValue;
using testsupport::installInto;
using testsupport::touch;
using Shown = app::Shown;
using ShownList = QList<Shown>;

TEST_F(WindowTest, InstalledProgramKeepsItsSettingsInTheConfigFolder) {
    const fs::path exe = installInto(dir / "usr");
    settings::setExecutablePathForTests(qpath(exe));
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    const fs::path ini = dir / "cfg" / "mizutamaguruma" / "mizutamaguruma.ini";

    auto form = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_TRUE(form->close());
    EXPECT_EQ(contents(ini), "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=\r\n");
    for (const fs::path& folder : {ini.parent_path(), dir / "cfg"}) {
        const auto permissions = files::permissionsOf(testsupport::utf8Path(folder));
        ASSERT_TRUE(permissions.has_value()) << folder;
        EXPECT_EQ(permissions->mode, 0700u) << folder;
    }
    // Nothing beside the executable.
    EXPECT_EQ(testsupport::entriesIn(exe.parent_path()), 1u);

    // The next start reads it from there.
    std::ofstream(ini, std::ios::binary) << "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=/nowhere/DK4_save.dat\r\n";
    form = start();
    app::Dialogs::takeShown();
    EXPECT_EQ(form->DatLabel()->text(), QStringLiteral("/nowhere/DK4_save.dat"));
}

TEST_F(WindowTest, ConfigFolderThatCannotBeMadeNamesTheSettingsPath) {
    settings::setExecutablePathForTests(qpath(installInto(dir / "usr")));
    touch(dir / "cfg");  // a file where the folder should be: refused for root too
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    auto form = start();
    app::Dialogs::takeShown();
    EXPECT_FALSE(form->close());
    const QString path = qpath(dir / "cfg") + "/mizutamaguruma/mizutamaguruma.ini";
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, path + QStringLiteral(" に書き込めません.")};
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    fs::remove(dir / "cfg");
    EXPECT_TRUE(form->close());
}

// The close writes the save path only when it changed since the start read it: one the program could not read
// as written stays as the player left it, and one it did read is written back as the file holds text, in
// code page 932 or in UTF-8 after Notepad's byte order mark.
TEST_F(WindowTest, TheCloseWritesTheSavePathOnlyWhenItChanged) {
    const QByteArray mark("\xef\xbb\xbf");
    const QString game = qpath(dir / "ゲーム 한국" / "DK4_save.dat");
    const QString other = qpath(dir / "他" / "DK4_save.dat");
    const auto ini = [](const QByteArray& path) { return "; メモ\r\n[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=" + path + "\r\n"; };
    // UTF-8 with no mark, read as code page 932: a path the player never wrote, which must not replace the line.
    const QByteArray handEdited = ini(QStringLiteral("/home/p/한국/DK4_save.dat").toUtf8());
    const QString misread = settings::profile::fromCp932(QStringLiteral("/home/p/한국/DK4_save.dat").toUtf8());
    const struct {
        const char* what;
        QByteArray file;
        QString shown;          // the path the window starts with
        QString chosen;         // chosen before the close; empty: none
        QByteArray afterClose;  // the settings file as the close leaves it
    } cases[] = {
        {"UTF-8 with a byte order mark, read as such", mark + ini(game.toUtf8()), game, {}, mark + ini(game.toUtf8())},
        {"UTF-8 with a byte order mark, another file chosen", mark + ini(game.toUtf8()), game, other, mark + ini(other.toUtf8())},
        {"a hand-edited path in UTF-8 with no mark, misread: kept as written", handEdited, misread, {}, handEdited},
        {"the same, another file chosen", handEdited, misread, other, ini(settings::encodeSavePath(other))},
        {"bytes that are no text, read as no path: kept", ini("C:\\Games\\\x80\\DK4_save.dat"), {}, {},
         ini("C:\\Games\\\x80\\DK4_save.dat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.file);
        auto form = start();
        app::Dialogs::takeShown();
        EXPECT_EQ(form->DatLabel()->text(), c.shown);
        if (!c.chosen.isEmpty()) form->chooseSaveFile(c.chosen);
        app::Dialogs::takeShown();
        EXPECT_TRUE(form->close());
        EXPECT_EQ(readIni(), c.afterClose);
    }
}

}  // namespace
