// The save file the window works on: the path the player chose, what the window shows came from, and what the
// last modify wrote. The path line shows the path; the commands take it from here.
#pragma once

#include <QString>
#include <optional>

#include "save/layout.h"
#include "save/reader.h"
#include "save/writer.h"

namespace app {

struct OpenSave {
    // What the window shows came from this file, whose choice area held these bytes. A modify writes only into
    // that file, and only while it still holds them, so it never turns back what the game saved since. `shown`
    // is what the controls held once filled from it: choices that differ are the player's, not yet written.
    struct Loaded {
        QString path;
        save::Snapshot snapshot;
        save::Choices shown;
    };

    // As the player chose it, with the system's separators; empty while none is chosen.
    QString path;
    // Nothing before the first load; a load that fails leaves it, as it leaves the figures on the window.
    std::optional<Loaded> loaded;
    // The choice area the last modify wrote, until the game writes over it (said once), or the player loads or
    // restores.
    std::optional<save::ChoiceArea> written;

    // What the window shows came from this file.
    bool loadedFrom(const QString& file) const { return loaded && loaded->path == file; }
};

}  // namespace app
