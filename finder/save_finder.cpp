#include "finder/save_finder.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <system_error>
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

}  // namespace finder
