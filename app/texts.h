// Every text the program shows, in one place. They are the program's own words and are used exactly as written.
#pragma once

#include <QString>

#include "app/version.h"

namespace app::text {

inline const QString kApplicationTitle = QStringLiteral("みずたまぐるま");
inline const QString kWindowCaption = QStringLiteral("みずたまぐるま Ver." MIZU_VERSION);
inline const QString kConfirmCaption = QStringLiteral("確認");
inline const QString kYes = QStringLiteral("はい(&Y)");
inline const QString kNo = QStringLiteral("いいえ(&N)");
inline const QString kOk = QStringLiteral("OK");

// Loading and writing the save file.
inline const QString kFileMissing = QStringLiteral("ファイルがないみたい(T-T)");
inline const QString kFileCannotOpen = QStringLiteral("ファイルを開けないみたい(T-T)");
inline const QString kNotASaveFile = QStringLiteral("セーブデータではないみたい(T-T)");
inline const QString kFileNotWritable = QStringLiteral("ファイルに書き込めないみたい(T-T)");
inline const QString kModifyQuestion = QStringLiteral("改造しますか？");
inline const QString kModifyDone = QStringLiteral("改造完了です(^^)/");
inline const QString kModifyFailed = QStringLiteral("改造できませんでした(T-T)");
inline const QString kLoadFirst = QStringLiteral("先にセーブデータを読み込んでください(T-T)");
inline const QString kChangedSinceLoad = QStringLiteral("読み込んだ後でセーブデータが変わっています。読み込み直します。");
// Another program (the game, most likely) holds the save file open and lets no one else use it. The load's
// version: the window loads it by itself once it is let go.
inline const QString kFileHeld =
    QStringLiteral("ほかのプログラムがファイルを使っているみたい(T-T)\nゲームを起動していたら、終了してからもう一度どうぞ。");
inline const QString kFileHeldLoad =
    QStringLiteral("ほかのプログラムがファイルを使っているみたい(T-T)\nゲームを起動していたら終了してください。使い終わったら読み込みます。");
// The game saved its own choices over the ones the last modify wrote, however long after it.
inline const QString kGameWroteOver =
    QStringLiteral("ゲームがセーブデータを上書きしたみたい(T-T)\n改造した分は消えてしまいました。ゲームを終了してから改造してください。");

// Backup and restore.
inline const QString kChooseSaveFile = QStringLiteral("Dk4_save.datを指定してください");
inline const QString kBackupDone = QStringLiteral("バックアップ完了です。");
inline const QString kBackupOverwriteQuestion = QStringLiteral("バックアップファイルが存在してます。\n上書きしますか");
inline const QString kBackupCancelled = QStringLiteral("バックアップを中止します。");
// The player agreed to replace the earlier backup and the new copy could not be made or named (the earlier
// backup is as it was). A first copy that fails is stopped in the words of a declined one.
inline const QString kBackupFailed = QStringLiteral("バックアップできませんでした(T-T)");
inline const QString kBackupMissing = QStringLiteral("バックアップファイルが存在しません。");
inline const QString kRestoreQuestion = QStringLiteral("リストアしますか？");
inline const QString kRestoreDeleteQuestion = QStringLiteral("リストア後、バックアップファイルを削除しますか？");
inline const QString kRestoreDone = QStringLiteral("リストア完了です。");
inline const QString kRestoreDoneBackupKept = QStringLiteral("リストア完了です。でも、バックアップファイルは削除できませんでした。");
inline const QString kRestoreFailed = QStringLiteral("リストアできませんでした。バックアップファイルは残してあります。");
// The save file was written in place and could be made to read back neither as the backup nor as it was.
inline const QString kRestoreUnverified =
    QStringLiteral("リストアできませんでした。セーブデータが壊れているかもしれません。バックアップファイルは残してあります。");

// The path line's tooltip, under the path, when the game's copy in the VirtualStore is the file read and written
// (Windows); %1 is that copy's path.
inline const QString kVirtualStoreCopy =
    QStringLiteral("ゲームはWindowsのVirtualStoreにあるコピーを使っているので、こちらを読み書きします：\n%1");

// The settings file; %1 is its path.
inline const QString kSettingsNotWritable = QStringLiteral("%1 に書き込めません");

// The open dialog.
inline const QString kOpenFilterName = QStringLiteral("DUSTKING4セーブデータ");
inline const QString kOpenFilterPattern = QStringLiteral("Dk4_save.dat");

// The command line and a start without a display; %1 is the program's name.
inline const QString kCommandLineDescription =
    QStringLiteral("DUSTKING4 のセーブデータ改造ツール。PATH を指定すると、そのファイルを開いて読み込みます。");
inline const QString kCommandLinePath = QStringLiteral("開くセーブデータ（DK4_save.dat）。");
inline const QString kCommandLineVersion = QStringLiteral("みずたまぐるま (mizutamaguruma) " MIZU_VERSION);
inline const QString kCommandLineOneFile = QStringLiteral("開けるファイルは1つだけです。");
inline const QString kCommandLineTryHelp = QStringLiteral("使い方は '%1 --help' で表示します。");
inline const QString kNoDisplayJapanese =
    QStringLiteral("みずたまぐるま: 画面を表示できないため起動できません。X11 か Wayland のデスクトップで起動してください。");
inline const QString kNoDisplayEnglish =
    QStringLiteral("mizutamaguruma: cannot start: no usable display. Start it on an X11 or Wayland desktop.");
// Added where Qt has no Wayland platform plugin to load (the bundle brings its own).
inline const QString kNoWaylandPluginJapanese =
    QStringLiteral("Wayland だけのデスクトップでは Qt の Wayland プラグイン（Debian と Ubuntu ではパッケージ qt6-wayland）が必要です。");
inline const QString kNoWaylandPluginEnglish =
    QStringLiteral("A Wayland-only desktop needs Qt's Wayland plugin (on Debian and Ubuntu, package qt6-wayland).");

// What a screen reader announces for controls that show no words of their own.
inline const QString kYearName = QStringLiteral("クリアした年");
inline const QString kYearUpName = QStringLiteral("1年ふやす");
inline const QString kYearDownName = QStringLiteral("1年へらす");
inline const QString kIconName = QStringLiteral("みずたまぐるまのアイコン");

// The version tab. The address is a neutral placeholder until the maker's page is settled.
inline const QString kMakerAddress = QStringLiteral("http://www.example.com/");
inline const QString kMakerHint = QStringLiteral("Umibatoのページへ！");
inline const QString kRightsNotice = QStringLiteral("(C) 2026 mizutamaguruma developers");

}  // namespace app::text
