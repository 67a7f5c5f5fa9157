// The search for the save file on a thread of its own, handing its result to the window's thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "finder/save_finder.h"

namespace finder {

// The search on a thread of its own. found() answers at once with what is known: nothing until the search
// has ended. A search still running when this object goes is told to stop and left to end by itself, so
// neither a close nor a slow disk waits on the other.
class SaveSearch : public QObject {
    Q_OBJECT
public:
    explicit SaveSearch(QObject* parent = nullptr);
    ~SaveSearch() override;

    // Searches the drives given, or the places given; or the places of this system (placesOfThisSystem: the
    // Wine prefixes on Linux, the game folders on Windows), which are looked up on the search's thread too (a
    // Steam library may lie on a disk that takes its time to wake).
    void start(std::vector<std::filesystem::path> drives, Limits limits = {});
    void startIn(std::vector<Place> places, Limits limits = {});
    void startOnThisSystem(Environment env, Limits limits = {});
    bool finished() const { return finished_; }
    const QStringList& found() const { return found_; }

signals:
    void done();

private:
    void run(std::function<std::vector<Place>(const Over&)> places, Limits limits);
    struct Shared;
    std::shared_ptr<Shared> shared_;
    bool finished_ = false;
    QStringList found_;
};

}  // namespace finder
