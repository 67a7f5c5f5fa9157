// The window where only POSIX systems differ: a FIFO in the settings file's place, a settings file its
// permission bits make unreadable, and paths that come as bytes or as text with no bytes here.
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "app/start_up.h"
#include "backup/backup.h"
#include "files/files.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::SaveImage;
using Shown = app::Shown;
using ShownList = QList<Shown>;
namespace text = app::text;

TEST_F(WindowTest, AFifoInTheSettingsPlaceNeitherBlocksStartNorIsWritten) {
    if (!testsupport::capabilitiesOf(dir.path()).fifos) GTEST_SKIP() << "this file system makes no FIFOs";
    const SaveImage image = SaveImage().year(5);
    image.writeTo(savePath());
    ASSERT_EQ(::mkfifo(iniPath().c_str(), 0600), 0);
    ::alarm(30);  // a blocking open would hang here, as no one writes into the FIFO: end the test instead
    auto window = start();
    ::alarm(0);
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)}) << "defaults: no save path";
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    window->show();
    EXPECT_FALSE(window->close());
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, qpath(iniPath()) + QStringLiteral(" に書き込めません.")};
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    EXPECT_TRUE(window->close());
    app::Dialogs::takeShown();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(iniPath()))) << "never replaced by a file";
}

TEST_F(WindowTest, UnreadableSettingsFileIsNeverWrittenOver) {
    const files::Capabilities can = testsupport::capabilitiesOf(dir.path());
    if (!can.permissionBits) GTEST_SKIP() << "this file system keeps no permission bits";
    if (can.ignoresPermissions) GTEST_SKIP() << "this process reads every file (root)";
    const QByteArray kept = "[Window]\r\nX=40\r\nY=30\r\n[Mine]\r\nA=b\r\n";
    writeIni(kept);
    fs::permissions(iniPath(), fs::perms::owner_write);
    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_EQ(window->pos(), QPoint(0, 0)) << "read as empty";
    window->show();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(app::Dialogs::takeShown().size(), 1);
    EXPECT_TRUE(window->close());
    app::Dialogs::takeShown();
    fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readIni(), kept);
}

// A name whose bytes are no text in the locale's encoding (made on another system) would come back from text
// as other bytes: here those of a file beside it, another player's save. The program reads and writes neither.
// Windows hands the program its command line as UTF-16, never as bytes.
TEST_F(WindowTest, APathOnTheCommandLineThatIsNoTextNamesNoFile) {
    const SaveImage others = SaveImage().year(4);
    const std::string replaced = (dir / "\xef\xbf\xbd.dat").string();  // U+FFFD in UTF-8, as the lossy text gives
    others.writeTo(replaced);
    const std::string raw = (dir / "\xff.dat").string();
    char program[] = "mizutamaguruma";
    char* argv[] = {program, const_cast<char*>(raw.c_str())};
    const app::StartRequest request = app::readCommandLine(app::commandLineArguments(2, argv));
    ASSERT_FALSE(request.saveFile.isEmpty());
    auto window = std::make_unique<app::MainWindow>();
    window->chooseAtStart(request.saveFile);
    app::guarded(window.get(), [&] { window->startFromSettings(); });
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});
    EXPECT_EQ(testsupport::readFile(replaced), others.bytes()) << "the other file is never written";
}

// A save path kept with a lone surrogate (a Windows name) names no file here, and its backup names none either,
// never the backup of a file whose name another conversion of that text gives ('?' or U+FFFD in the
// surrogate's place).
TEST_F(WindowTest, ALoneSurrogateInTheSavePathNamesNoBackupHere) {
    for (const char* lookAlike : {"?x.dat", "\xef\xbf\xbdx.dat"})
        SaveImage().writeTo(testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(dir / lookAlike))));
    const QString path = qpath(dir.path()) + QLatin1Char('/') + QChar(0xD800) + QStringLiteral("x.dat");
    EXPECT_EQ(files::pathKind(app::backupPathOf(path)), files::PathKind::Missing);
}

}  // namespace
