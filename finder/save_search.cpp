#include "finder/save_search.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "files/native_path.h"
#include "finder/on_disk.h"

namespace finder {
namespace fs = std::filesystem;

// What the search's thread and its owner share. The owner is cleared under the lock before it goes, so the
// thread never hands its result to an object that is gone.
struct SaveSearch::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    SaveSearch* owner = nullptr;
    bool running = false;
    std::atomic<bool> stop{false};
};

SaveSearch::SaveSearch(QObject* parent) : QObject(parent) {}

SaveSearch::~SaveSearch() {
    if (!shared_) return;
    std::unique_lock lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->stop = true;
    // A moment for the thread to see the stop, so it rarely outlives the program's own end; a folder on a
    // disk that does not answer is not waited for longer.
    shared_->ended.wait_for(lock, std::chrono::milliseconds(300), [&] { return !shared_->running; });
}

void SaveSearch::start(std::vector<fs::path> drives, Limits limits) {
    std::vector<Place> places;
    for (fs::path& drive : drives) places.push_back({std::move(drive), limits.depth, true});
    startIn(std::move(places), limits);
}

void SaveSearch::startIn(std::vector<Place> places, Limits limits) {
    run([places = std::move(places)](const Over&) { return places; }, limits);
}

void SaveSearch::startOnThisSystem(Environment env, Limits limits) {
    run([env = std::move(env)](const Over& over) { return placesOfThisSystem(env, over); }, limits);
}

void SaveSearch::run(std::function<std::vector<Place>(const Over&)> places, Limits limits) {
    if (shared_) {
        // Only the newest search answers.
        std::lock_guard lock(shared_->mutex);
        shared_->owner = nullptr;
        shared_->stop = true;
    }
    auto shared = std::make_shared<Shared>();
    shared->owner = this;
    shared->running = true;
    shared_ = shared;
    finished_ = false;
    found_.clear();
    std::thread([shared, places = std::move(places), limits] {
        // The time limit counts from here: finding the places (a Steam library list of many thousand entries)
        // is part of the search.
        const auto deadline = std::chrono::steady_clock::now() + limits.time;
        const std::vector<Place> where = places([&] { return shared->stop || std::chrono::steady_clock::now() >= deadline; });
        Limits rest = limits;
        rest.time = std::max(std::chrono::milliseconds(0),
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        const std::vector<fs::path> saves = findSaves(where, rest, &shared->stop);
        QStringList paths;
        if (!shared->stop) {
            for (const fs::path& save : saves) paths.append(QFileInfo(files::fromNativePath(textOf(save))).absoluteFilePath());
        }
        std::lock_guard lock(shared->mutex);
        if (SaveSearch* owner = shared->owner) {
            QMetaObject::invokeMethod(owner, [owner, paths] {
                owner->found_ = paths;
                owner->finished_ = true;
                emit owner->done();
            }, Qt::QueuedConnection);
        }
        shared->running = false;
        shared->ended.notify_all();
    }).detach();
}

}  // namespace finder
