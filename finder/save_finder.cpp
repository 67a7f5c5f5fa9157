#include "finder/save_finder.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace finder {
namespace fs = std::filesystem;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

Environment Environment::ofThisProcess() {
    return {fs::path(variable("HOME")), variable("WINEPREFIX"), variable("XDG_DATA_HOME"), variable("XDG_CONFIG_HOME")};
}

std::vector<std::string> steamLibraryPaths(std::string_view vdf) {
    // Keys and values are quoted strings with backslash escapes; a key followed by '{' opens a block.
    std::vector<std::string> paths;
    std::optional<std::string> key;
    int depth = 0;
    std::size_t i = 0;
    while (i < vdf.size()) {
        const char c = vdf[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
            while (i < vdf.size() && vdf[i] != '\n') ++i;
        } else if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            key.reset();
            ++i;
        } else {
            std::string token;
            if (c == '"') {
                for (++i; i < vdf.size() && vdf[i] != '"'; ++i) {
                    if (vdf[i] == '\\' && i + 1 < vdf.size()) ++i;
                    token += vdf[i];
                }
                ++i;  // the closing quote
            } else {
                while (i < vdf.size() && std::string_view(" \t\r\n{}\"").find(vdf[i]) == std::string_view::npos) token += vdf[i++];
            }
            if (!key) {
                key = std::move(token);
                continue;
            }
            const bool numbered = depth == 1 && !key->empty() && std::all_of(key->begin(), key->end(), [](char d) { return d >= '0' && d <= '9'; });
            if ((sameLetters(*key, "path") || numbered) && !token.empty() &&
                std::find(paths.begin(), paths.end(), token) == paths.end())
                paths.push_back(token);
            key.reset();
        }
    }
    return paths;
}

std::optional<std::string> lutrisPrefix(std::string_view yml) {
    std::size_t start = 0;
    while (start < yml.size()) {
        std::size_t end = yml.find('\n', start);
        if (end == std::string_view::npos) end = yml.size();
        std::string_view line = yml.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        // Only indented: the key of the game's own section, not a top-level one.
        if (first == 0 || first == std::string_view::npos || line.substr(first, 7) != "prefix:") continue;
        std::string_view value = line.substr(first + 7);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

std::vector<fs::path> findSaves(const std::vector<fs::path>& drives, const Limits& limits, const std::atomic<bool>* stop) {
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    const auto over = [&] { return (stop && stop->load()) || std::chrono::steady_clock::now() >= deadline; };
    struct Folder {
        fs::path path;
        int depth;
    };
    std::deque<Folder> queue;
    for (const fs::path& drive : drives) queue.push_back({drive, 0});
    std::vector<std::pair<fs::path, fs::file_time_type>> found;
    while (!queue.empty() && !over()) {
        const Folder folder = std::move(queue.front());
        queue.pop_front();
        std::error_code ec;
        fs::directory_iterator it(folder.path, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (over()) break;
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            std::error_code kind;
            if (entry.is_symlink(kind)) {
                // A link to the save file counts; a link to a folder is not followed.
                if (sameLetters(name, "DK4_save.dat") && entry.is_regular_file(kind))
                    found.emplace_back(entry.path(), entry.last_write_time(kind));
            } else if (entry.is_directory(kind)) {
                // Wine's own system folder holds thousands of files and never a game's.
                if (folder.depth == 0 && sameLetters(name, "windows")) continue;
                if (folder.depth + 1 <= limits.depth) queue.push_back({entry.path(), folder.depth + 1});
            } else if (sameLetters(name, "DK4_save.dat") && entry.is_regular_file(kind)) {
                found.emplace_back(entry.path(), entry.last_write_time(kind));
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<fs::path> saves;
    for (auto& f : found) saves.push_back(std::move(f.first));
    return saves;
}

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
    run([drives = std::move(drives)] { return drives; }, limits);
}

void SaveSearch::startInPrefixes(Environment env, Limits limits) {
    run([env = std::move(env)] { return windowsDrives(env); }, limits);
}

void SaveSearch::run(std::function<std::vector<fs::path>()> drives, Limits limits) {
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
    std::thread([shared, drives = std::move(drives), limits] {
        const std::vector<fs::path> saves = findSaves(drives(), limits, &shared->stop);
        QStringList paths;
        if (!shared->stop) {
            for (const fs::path& save : saves) paths.append(QFileInfo(save).absoluteFilePath());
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
