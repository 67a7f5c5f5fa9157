// Explorer's own open dialog, for the Windows build: what Windows players know from every other program. It
// starts at a file (its folder open, its name in the name box), takes the folders of the save files found as
// places at the top of its side bar, and keeps no Qt settings.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace app {

// The path chosen, in the system's separators; nothing when cancelled, or where the dialog cannot be made (a
// system without Explorer's shell: the player can still drop the file on the window or name it on the command
// line). Starts at startFile when its folder exists, else in startFolder when given; places go to the side bar,
// the first on top. Any name may be typed: the loader says what it finds.
std::optional<QString> openInExplorersDialog(QWidget* parent, const QString& startFile, const QString& startFolder,
                                             const QStringList& places);

}  // namespace app
