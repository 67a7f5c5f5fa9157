// The save file the window shows, watched while the program is open: players keep it open while the game runs
// and saves.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "files/files.h"

class QFileSystemWatcher;

namespace app {

class SaveWatch : public QObject {
    Q_OBJECT
public:
    explicit SaveWatch(QObject* parent);

    // Watches this file (its path as the window shows it; on Windows, the game's copy of it where it has one)
    // and the folder it is in; the empty path watches nothing. Armed a moment later (the settle time), never in
    // the way of a start-up, and then looked at once, so that nothing done to the file in between goes unseen.
    void watch(const QString& path);
    const QString& path() const { return path_; }

    // Looks again in a moment whether or not the system reports a change: a file another program holds may be
    // let go without being changed, and a look that had to wait (a box open) must not be lost.
    void lookAgainSoon();

    // How long a burst of changes (a game writing its save in pieces) is let settle before one look, and how
    // soon a look is tried again.
    static constexpr int kSettleMs = 200;
    static constexpr int kAgainMs = 1000;

signals:
    // The file may have changed: whoever receives this reads it and decides.
    void lookNow();

private:
    void arm();
    void changeSeen();

    QFileSystemWatcher* watcher_ = nullptr;  // made at the first arming: a start without a save file has none
    QTimer settle_;
    QTimer again_;
    QString path_;
    QString armedFile_;
    QStringList armedFolders_;
    // The file the watch on its path is held on: a game that saves by writing a new file and renaming it over
    // the old one leaves the system watching the old one, which no longer has a name.
    std::optional<files::FileId> armedOn_;
};

}  // namespace app
