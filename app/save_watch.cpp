#include "app/save_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>

#include "files/native_path.h"

namespace app {

SaveWatch::SaveWatch(QObject* parent) : QObject(parent) {
    for (QTimer* timer : {&settle_, &again_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] {
            arm();
            if (!path_.isEmpty()) emit lookNow();
        });
    }
    settle_.setInterval(kSettleMs);
    again_.setInterval(kAgainMs);
}

void SaveWatch::watch(const QString& path) {
    path_ = path;
    again_.stop();
    // The first look comes after the settle time, as after any change.
    settle_.start();
    if (path.isEmpty()) arm();
}

void SaveWatch::lookAgainSoon() {
    if (!again_.isActive()) again_.start();
}

void SaveWatch::changeSeen() {
    // A burst of changes gets one look, at most the settle time after the first of them; a change that comes
    // after that look brings another.
    if (!settle_.isActive()) settle_.start();
}

namespace {

// The file a look reads, and the folders whose changes may bring another file there: the file's own (a rename
// over it, or removed and made anew), and where Windows would keep the game's copy of a file in a folder it
// protects, the nearest folder of that copy's that is there (the game's first save makes the copy, and the
// folders to it), looked at again at each arming until the copy is there.
struct Watched {
    QString file;
    QStringList folders;
};

Watched watchedFor(const QString& path) {
    if (path.isEmpty()) return {};
    const std::string named = files::nativePath(path);
    const std::optional<std::string> seen = files::seenPath(named, files::Use::Read);
    const QFileInfo file(seen ? files::fromNativePath(*seen) : path);
    Watched watched{file.absoluteFilePath(), {file.absolutePath()}};
    const std::optional<std::string> copy = files::storeCopyPath(named);
    if (!copy || (seen && *seen == *copy)) return watched;
    QFileInfo folder(QFileInfo(files::fromNativePath(*copy)).absolutePath());
    while (!folder.isDir() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
        folder = QFileInfo(folder.absolutePath());
    if (folder.isDir() && !watched.folders.contains(folder.absoluteFilePath())) watched.folders.append(folder.absoluteFilePath());
    return watched;
}

}  // namespace

void SaveWatch::arm() {
    const Watched watched = watchedFor(path_);
    if (!watcher_) {
        if (watched.file.isEmpty()) return;
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &SaveWatch::changeSeen);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &SaveWatch::changeSeen);
    }
    const QStringList watching = watcher_->directories();
    for (const QString& folder : std::as_const(armedFolders_))
        if (!watched.folders.contains(folder) || !watching.contains(folder)) watcher_->removePath(folder);
    QStringList armed;
    for (const QString& folder : watched.folders)
        if (watcher_->directories().contains(folder) || watcher_->addPath(folder)) armed.append(folder);
    armedFolders_ = armed;

    const QString& file = watched.file;
    const std::optional<files::FileId> now = file.isEmpty() ? std::nullopt : files::fileIdOf(files::nativePath(file));
    const bool stillArmed = armedFile_ == file && watcher_->files().contains(file) && armedOn_ == now;
    if (stillArmed) return;
    if (!armedFile_.isEmpty()) watcher_->removePath(armedFile_);
    armedFile_.clear();
    armedOn_.reset();
    if (now && watcher_->addPath(file)) {
        armedFile_ = file;
        armedOn_ = now;
    }
}

}  // namespace app
