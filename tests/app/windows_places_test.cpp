// What a Windows player meets, run on both systems: the save found in the folders where Windows games are
// installed, Qt's dialog settings that every Qt program shares left as they are, and paths shown with the
// system's own separators (on Linux the same code keeps its '/').
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/path_label.h"
#include "finder/save_search.h"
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

// The found files and folders as the window names them: absolute, with '/' (Qt's own way on every system).
QString asFound(const fs::path& file) { return QFileInfo(qpath(file)).absoluteFilePath(); }
QString folderAsFound(const fs::path& file) { return QFileInfo(qpath(file)).absolutePath(); }

TEST_F(WindowTest, TheOpenDialogStartsAtTheNewestSaveFoundInTheWindowsGameFolders) {
    // A game under Program Files (x86), and the copy Windows keeps for it in the VirtualStore, written later.
    const fs::path c = dir / "C";
    const fs::path local = c / "Users" / "プレイヤー" / "AppData" / "Local";
    const fs::path installed = c / "Program Files (x86)" / "DUSTKING4" / "DK4_save.dat";
    const fs::path copy = local / "VirtualStore" / "Program Files (x86)" / "DUSTKING4" / "DK4_save.dat";
    for (const fs::path& save : {installed, copy}) {
        fs::create_directories(save.parent_path());
        SaveImage().record(0, save == copy ? 75123 : 60000).writeTo(save);
    }
    fs::last_write_time(installed, fs::file_time_type::clock::now() - std::chrono::hours(1));
    finder::SaveSearch search;
    search.startIn(finder::windowsPlaces({local, {}, c / "Program Files (x86)", {}, {}, {}, {c}}));
    QTRY_VERIFY_WITH_TIMEOUT(search.finished(), 10000);

    pointSettingsAt(dir / "not there" / "DK4_save.dat");
    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});
    window->useSaveSearch(&search);
    const QStringList places{folderAsFound(copy), folderAsFound(installed)};
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, asFound(copy), places}}));

    // Chosen as Explorer's dialog names it: the path line and the settings keep the system's separators.
    app::Dialogs::queueFileName(QDir::toNativeSeparators(asFound(copy)));
    window->chooseSaveFile();
    app::Dialogs::takeShown();
    EXPECT_EQ(window->pathLabel()->text(), QDir::toNativeSeparators(asFound(copy)));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'15\"123"));
    EXPECT_TRUE(window->close());
}

// Everything Qt's dialogs of every program share: on Windows the registry key, elsewhere every file in the
// folder of QtProject.conf (with its name).
#ifdef _WIN32
void dumpKey(HKEY key, QByteArray& out) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameSize = 16384, type = 0, dataSize = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) break;
        QByteArray data(static_cast<qsizetype>(dataSize), '\0');
        nameSize = 16384;
        RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
        out += QString::fromWCharArray(name).toUtf8() + ' ' + QByteArray::number(type) + ' ' + data.toHex() + '\n';
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub;
        out += "[" + QString::fromWCharArray(name).toUtf8() + "]\n";
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            dumpKey(sub, out);
            RegCloseKey(sub);
        }
    }
}
#endif

std::string sharedDialogSettings() {
#ifdef _WIN32
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
    QByteArray out;
    dumpKey(key, out);
    RegCloseKey(key);
    return out.toStdString();
#else
    const QDir folder = QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).dir();
    QByteArray out;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(entry.absoluteFilePath());
        out += entry.fileName().toUtf8() + '\n' + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)")) + '\n';
    }
    return out.toStdString();
#endif
}

// Answers the open dialog once it is shown: Qt's own (Linux) with the answer given; Explorer's (Windows, where a
// desktop lets it be made) is cancelled. Stops looking when the poll goes.
void answerWhenShown(QTimer& poll, std::function<void(QFileDialog&)> answer) {
    poll.disconnect();
    poll.start(50);
    QObject::connect(&poll, &QTimer::timeout, [&poll, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                poll.stop();
                answer(*d);
                return;
            }
        }
#ifdef _WIN32
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM found) {
            wchar_t name[16];
            if (GetClassNameW(w, name, 16) && std::wstring_view(name) == L"#32770" && IsWindowVisible(w)) *reinterpret_cast<HWND*>(found) = w;
            return TRUE;
        }, reinterpret_cast<LPARAM>(&box));
        if (box) {
            poll.stop();
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
#endif
    });
}

// Qt's dialog writes its side bar, folder and history for every Qt program of the user when it goes (on Windows
// merely making it creates their registry key); this program's dialog must leave them as they were: absent, or
// the user's own.
TEST(SaveFileDialog, LeavesTheDialogSettingsQtProgramsShareAsTheyAre) {
    testsupport::TempDir dir;
    const fs::path chosen = dir / "ゲーム" / "DK4_save.dat";
    fs::create_directories(chosen.parent_path());
    SaveImage().writeTo(chosen);
#ifndef _WIN32
    // Where the user's config folder would be: here first empty, then holding the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qpath(dir / "config"));
    fs::create_directories(dir / "config");
    const QByteArray own = "[FileDialog]\nhistory=file:///home/player\nlastVisited=file:///home/player\n"
                           "shortcuts=file:///home/player, file:///home/player/Games\nsidebarWidth=90\n";
    const QByteArray starts[] = {QByteArray(), own};
#else
    // The registry of this user as it is (in the test run, Wine's fresh prefix), never written here.
    const QByteArray starts[] = {QByteArray()};
#endif
    for ([[maybe_unused]] const QByteArray& start : starts) {
#ifndef _WIN32
        if (!start.isEmpty()) std::ofstream(dir / "config" / "QtProject.conf", std::ios::binary) << start.toStdString();
#endif
        const std::string before = sharedDialogSettings();
        QTimer poll;
        [[maybe_unused]] QList<QUrl> sideBar;
        answerWhenShown(poll, [&](QFileDialog& d) {
            sideBar = d.sidebarUrls();
            d.reject();
        });
        EXPECT_EQ(app::Dialogs::openSaveFile(nullptr, QString(), qpath(dir.path()), {qpath(chosen.parent_path())}), std::nullopt);
        EXPECT_EQ(sharedDialogSettings(), before) << "after a cancel";

        // Chosen in another folder: the folder and the history Qt keeps would change.
        answerWhenShown(poll, [&](QFileDialog& d) {
            d.selectFile(qpath(chosen));
            static_cast<QDialog&>(d).accept();
        });
        [[maybe_unused]] const auto answer = app::Dialogs::openSaveFile(nullptr, qpath(chosen), QString(), {qpath(chosen.parent_path())});
        EXPECT_EQ(sharedDialogSettings(), before) << "after a choice";
#ifndef _WIN32
        EXPECT_EQ(answer, qpath(chosen));
        // The found place is in the side bar, beside the user's own places, which were read.
        EXPECT_TRUE(sideBar.contains(QUrl::fromLocalFile(qpath(chosen.parent_path()))));
        EXPECT_EQ(sideBar.contains(QUrl(QStringLiteral("file:///home/player/Games"))), !start.isEmpty());
        EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(), qpath(dir / "config" / "QtProject.conf"))
            << "Qt's settings are where they were";
#endif
    }
}

TEST_F(WindowTest, ThePathLineShowsThePathTheSystemsWayWithItsDriveAndItsEnd) {
    auto window = start();
    app::Dialogs::takeShown();
    window->show();
    auto* label = static_cast<app::PathLabel*>(window->pathLabel());
    const QString middle = QStringLiteral("/長いフォルダの名前/ずっと続くフォルダ").repeated(12);
    const struct {
        QString given;  // as Qt names files, with '/'
        QString head;   // what the shortened path starts with, in the system's separators
    } cases[] = {
#ifdef _WIN32
        {QStringLiteral("C:/Program Files (x86)") + middle + QStringLiteral("/DUSTKING4/DK4_save.dat"), QStringLiteral("C:\\")},
        {QStringLiteral("//nas/games") + middle + QStringLiteral("/DUSTKING4/DK4_save.dat"), QStringLiteral("\\\\nas\\")},
#else
        {QStringLiteral("/home/player") + middle + QStringLiteral("/DUSTKING4/DK4_save.dat"), QStringLiteral("/home/")},
#endif
    };
    for (const auto& c : cases) {
        const std::string what = c.given.toStdString();
        window->setSavePath(c.given);
        EXPECT_EQ(label->text(), c.given) << "the path as given, for everything that reads it";
        const QString whole = QDir::toNativeSeparators(c.given);
        const QString shown = label->shownText();
        EXPECT_TRUE(shown.startsWith(c.head + QChar(0x2026))) << what << " shown as " << shown.toStdString();
        // Then the end, as much as fits (how much depends on the fonts).
        EXPECT_TRUE(shown.endsWith(QStringLiteral("DK4_save.dat"))) << shown.toStdString();
        EXPECT_TRUE(whole.endsWith(shown.mid(c.head.size() + 1))) << shown.toStdString();
        EXPECT_LT(shown.size(), whole.size());
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text(), whole);
        QToolTip::hideText();
    }
    // A path that fits is shown whole, the system's way.
    window->setSavePath(QStringLiteral("C:/g/DK4_save.dat"));
    EXPECT_EQ(label->shownText(), QDir::toNativeSeparators(QStringLiteral("C:/g/DK4_save.dat")));
    EXPECT_TRUE(window->close());
}

TEST_F(WindowTest, AFileNamedInAMessageIsShownTheSystemsWay) {
    // The program's own path as Qt gives it, with '/' on every system.
    settings::setExecutablePathForTests(QDir::fromNativeSeparators(qpath(dir / "mizutamaguruma")));
    fs::create_directory(iniPath());  // cannot be written, for root too
    auto window = start();
    app::Dialogs::takeShown();
    window->show();
    EXPECT_FALSE(window->close());
    const QString named = QDir::toNativeSeparators(QDir::fromNativeSeparators(qpath(iniPath())));
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::Error, text::kApplicationTitle, named + QStringLiteral(" に書き込めません.")}}));
    EXPECT_EQ(named.contains(u'/'), QDir::separator() == u'/');
    EXPECT_TRUE(window->close());
    app::Dialogs::takeShown();
}

}  // namespace
