// Where the settings file is, and how the save path is kept in it.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <optional>

#include "settings/profile_file.h"

namespace settings {

inline constexpr char kWindowSection[] = "Window";
inline constexpr char kXKey[] = "X";
inline constexpr char kYKey[] = "Y";
inline constexpr char kSaveSection[] = "DK4_save.dat";
inline constexpr char kSavePathKey[] = "DAT";
inline constexpr int kSavePathMaxBytes = 1023;

// The executable's own path; tests put the program somewhere else.
QString executablePath();
void setExecutablePathForTests(const QString& path);

// The executable's path with its extension replaced by ".ini", or ".ini" appended when it has none.
QString settingsPathFor(const QString& executable);

// True when the executable runs from the bin folder the install step put it in: that step leaves a marker
// among the program's data, and only an executable in the matching bin folder finds it. A build tree or a
// copy unpacked anywhere else has none, whether or not its folder happens to be writable.
bool runsInstalled(const QString& executable);

// The per-user configuration folder of the desktop, files::configFolder(): $XDG_CONFIG_HOME when it holds an
// absolute path (a relative one is to be ignored), else ~/.config.
QString configHome();

// Where the settings file is. Beside the executable for a build tree, a portable copy and every copy on
// Windows; in configHome()/mizutamaguruma when installed, where the bin folder is not the player's to
// write or is shared by every program.
QString settingsPath();
// The same, with the per-user folder made (owner only) when missing, for the write at close.
QString settingsPathToWrite();

// A save path goes into the file as code page 932 text, so that the same file serves on Windows. A path that such
// text cannot hold exactly (characters outside code page 932, line breaks, blanks or quotes at its ends, which
// a profile read would strip, or more bytes than a profile read gives back) is kept as "?utf8:" and its percent-encoded UTF-8 bytes instead; no real Windows
// path starts with '?', and a plain path that happens to start with the marker is kept encoded too. A UTF-16
// surrogate without its partner, which a Windows file name may hold, is kept there as the three bytes UTF-8
// would give it were it a character (ED A0..BF 80..BF), so it too comes back exactly.
// In a settings file kept in UTF-16 or UTF-8 a path is kept as its own text (the value in UTF-8, as ProfileFile
// takes it), and the encoded form serves only where the profile read would change the path (the ends and breaks
// above, a lone surrogate, more than 1023 UTF-16 units).
QByteArray encodeSavePath(const QString& path, TextEncoding encoding = TextEncoding::Cp932);
// The inverse, for the value as the profile read gives it; a plain value counts up to its first 1023 bytes (in
// UTF-16 and UTF-8, 1023 UTF-16 units). A value holding a zero byte gives no path at all.
QString decodeSavePath(const QByteArray& value, TextEncoding encoding = TextEncoding::Cp932);

// The save path as a settings file held it when it was read: its bytes in the file's encoding then, and the path
// they were read as.
struct StoredSavePath {
    QByteArray bytes;
    TextEncoding encoding = TextEncoding::Cp932;
    QString path;
};

// What a start takes from the settings file, read once: the window's place (0, 0 where none is stored), the save
// path, and the save path as the file held it (nothing where it held none), for the write at close.
struct AtStart {
    QPoint place;
    QString savePath;
    std::optional<StoredSavePath> stored;
};
AtStart readAtStart(const QString& settingsFile);

// The settings write at close, in one write of the file, so that a crash leaves all of it old or all of it new:
// the window's place (nothing where the desktop lets no program place its windows: the place stored stays) and
// the save path shown, at every close, so that of two copies of the program the one closed last decides. While
// the save path is still the stored one and the file is still in the encoding it was read in, its very bytes go
// back, so that a value that reads as no text in that encoding, or as text that would be written otherwise, is
// never changed by a close. The read and the write hold the file against another copy's close
// (files::lockForCommand). False when the file could not be written, or another copy held it past the wait; it is then as it was.
[[nodiscard]] bool writeAtClose(const QString& settingsFile, std::optional<QPoint> place, const QString& savePath,
                                const std::optional<StoredSavePath>& stored);

}  // namespace settings
