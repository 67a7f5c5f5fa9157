// What the program is asked on its command line, and what it says when no display can be had. Both before
// any window exists: `--help` and `--version` answer also without a display.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace app {

struct StartRequest {
    std::optional<int> exitCode;  // set: answered here, end with this code
    QString out;                  // for standard output
    QString err;                  // for standard error
    QString saveFile;             // the file to choose at start, made absolute; empty: the settings' save path
};

// The program's own arguments, the program's name first, as the system hands them over: on Windows from its
// UTF-16 command line, whatever main's argv holds; elsewhere argv's bytes in the locale's encoding.
QStringList commandLineArguments(int argc, char** argv);

// `mizutamaguruma [PATH]`, `--help`, `--version`. Help, version and argument errors come in Japanese, in Qt's
// own words for the common ones.
StartRequest readCommandLine(const QStringList& arguments);

// Until application() is called, a start without any usable display platform (no X server, a Wayland
// desktop without Qt's Wayland plugin) ends with a message in Japanese and English on standard error and exit
// code 1, instead of Qt's abort.
void sayWhenNoDisplay();
void displayFound();

// Calls `then` once, after the shown `window` has first been drawn and that frame handed to the screen (or,
// should the desktop never show it, a few seconds on): work the window does not need in order to appear, such
// as the search for saves, then takes no time from the first paint.
void whenFirstDrawn(QWidget* window, std::function<void()> then);

// The message for a start without a display, Qt's own words added for the detail. Where Qt has no Wayland
// platform plugin, it says that a Wayland-only desktop needs one.
QString noDisplayMessage(const QString& qtSays, bool waylandPluginFound);

}  // namespace app
