#include "app/save_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include "settings/native_path.h"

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

void SaveWatch::arm() {
    const QString file = path_.isEmpty() ? QString() : QFileInfo(path_).absoluteFilePath();
    const QString folder = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
    if (!watcher_) {
        if (file.isEmpty()) return;
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &SaveWatch::changeSeen);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &SaveWatch::changeSeen);
    }
    // The folder tells of a file put in the save's place, by a rename or removed and made anew.
    if (armedFolder_ != folder || !watcher_->directories().contains(armedFolder_)) {
        if (!armedFolder_.isEmpty()) watcher_->removePath(armedFolder_);
        armedFolder_.clear();
        if (!folder.isEmpty() && watcher_->addPath(folder)) armedFolder_ = folder;
    }

    const std::optional<files::FileId> now = file.isEmpty() ? std::nullopt : files::fileIdOf(settings::nativePath(path_));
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
