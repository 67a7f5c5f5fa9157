// The journal of in-place writes: its format, where it lies, writing it, and finding it and putting its file back.
#include "files/journal.h"

#include <algorithm>
#include <vector>

#include "files/faults.h"

namespace files::journal {
namespace {

constexpr std::string_view kMark = "mizutamaguruma in-place journal 1\n";
constexpr char kPrefix[] = ".mizutamaguruma-journal-";
constexpr char kStatePrefix[] = "journal-";

std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

void putNumber(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

bool holds(const File& file, const std::string& bytes) {
    const auto read = readAll(file, static_cast<std::int64_t>(bytes.size()));
    return read && *read == bytes;
}

bool writeAll(File& file, const std::string& bytes) { return file.writeAt(0, bytes.data(), bytes.size()); }

}  // namespace

std::string text(const Entry& entry) {
    std::string out(kMark);
    for (const std::string* part : {&entry.path, &entry.oldBytes, &entry.newBytes}) {
        putNumber(out, part->size());
        out += *part;
    }
    putNumber(out, checksum(out));
    return out;
}

std::optional<Entry> parse(std::string_view text) {
    if (text.size() < kMark.size() + 8 || text.substr(0, kMark.size()) != kMark) return std::nullopt;
    std::size_t at = kMark.size();
    const auto number = [&](std::uint64_t& value) {
        if (text.size() - at < 8) return false;
        value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)])} << (8 * i);
        at += 8;
        return true;
    };
    Entry entry;
    for (std::string* part : {&entry.path, &entry.oldBytes, &entry.newBytes}) {
        std::uint64_t size = 0;
        if (!number(size) || size > text.size() - at) return std::nullopt;
        part->assign(text.substr(at, static_cast<std::size_t>(size)));
        at += static_cast<std::size_t>(size);
    }
    const std::size_t end = at;
    std::uint64_t sum = 0;
    if (!number(sum) || at != text.size() || sum != checksum(text.substr(0, end))) return std::nullopt;
    return entry;
}

std::string besidePath(const std::string& target) { return joinPath(folderOf(target), kPrefix + hex(checksum(nameOf(target)))); }

std::string inStateFolderPath(const std::string& target) {
    const std::string folder = stateFolder();
    return folder.empty() ? std::string() : joinPath(folder, kStatePrefix + hex(checksum(target)));
}

bool isMix(std::string_view now, std::string_view oldBytes, std::string_view newBytes) {
    const std::size_t low = std::min(oldBytes.size(), newBytes.size()), high = std::max(oldBytes.size(), newBytes.size());
    if (now.size() < low || now.size() > high) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool asOld = i < oldBytes.size() && now[i] == oldBytes[i];
        const bool asNew = i < newBytes.size() && now[i] == newBytes[i];
        const bool unwritten = i >= oldBytes.size() && now[i] == '\0';
        if (!asOld && !asNew && !unwritten) return false;
    }
    return true;
}

namespace {

enum class Made { Written, NotMade, Failed };

// A journal written and held: this program's lock on it tells another copy of the program that looks at the
// file meanwhile that the write is going on, so that it neither rolls it back nor removes the journal.
struct Held {
    std::string path;
    File file;
};

// Written whole under a name that nothing stands at, locked, flushed with its folder and read back. Anything
// short of that leaves no journal there.
Made writeAt(const std::string& where, const std::string& bytes, Held& held) {
    bool existed = false;
    File out = File::createNew(where, existed);
    if (!out.isOpen()) return existed ? Made::Failed : Made::NotMade;
    // Another copy that found the new, empty file first takes it for one cut short and removes it.
    if (!out.tryLock()) return Made::Failed;
    if (writeAll(out, bytes) && out.sync() && holds(out, bytes) && flushFolder(folderOf(where))) {
        held = {where, std::move(out)};
        return Made::Written;
    }
    out.close();
    removeFile(where);
    return Made::Failed;
}

std::optional<Held> write(const Entry& entry) {
    const std::string bytes = text(entry);
    Held held;
    switch (writeAt(besidePath(entry.path), bytes, held)) {
    case Made::Written: return held;
    case Made::Failed: return std::nullopt;
    case Made::NotMade: break;
    }
    // The file's folder takes no new file (a read-only folder with a writable file in it): the state folder.
    const std::string elsewhere = inStateFolderPath(entry.path);
    if (!elsewhere.empty() && makeFolders(folderOf(elsewhere)) && writeAt(elsewhere, bytes, held) == Made::Written) return held;
    return std::nullopt;
}

// Let go and removed: the write it guarded is over.
void drop(Held& journal) {
    journal.file.close();
    if (removeFile(journal.path)) syncFolderOf(journal.path);
}

bool putOldBytesBack(File& file, const std::string& oldBytes) {
    return writeAll(file, oldBytes) && file.truncate(static_cast<std::int64_t>(oldBytes.size())) && file.sync() &&
           holds(file, oldBytes);
}

// True when the journal is dealt with and may go.
bool rollBack(const std::string& target, const Entry& entry) {
    OpenStatus status;
    File file = File::openForUpdate(target, status);
    if (status == OpenStatus::Missing) return true;  // removed since: nothing of ours to put back
    if (status != OpenStatus::Ok) return false;
    const auto now = readAll(file, kLargestRewrite * 2);
    if (!now) return false;
    // Whole old or whole new, or another program's bytes since (the game saved): left as they are.
    if (*now == entry.oldBytes || *now == entry.newBytes || !isMix(*now, entry.oldBytes, entry.newBytes)) return true;
    const bool back = putOldBytesBack(file, entry.oldBytes);
    return file.close() && back;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    // Windows and FAT-family cards take a name in any letter case; the names here are compared in ASCII.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

enum class Taken { Done, Skipped, Failed };

// One journal found beside the target or in the state folder, if it is the target's: the one place a journal is
// taken, so every rule about which journal may be acted on stands here.
Taken take(const std::string& journalPath, const std::string& target, bool beside) {
    OpenStatus status;
    File file = File::openForReading(journalPath, status);
    if (status == OpenStatus::Missing) return Taken::Skipped;  // dropped meanwhile by the copy that wrote it
    if (status != OpenStatus::Ok) return Taken::Failed;
    // Held by a copy of the program that is writing right now: its write is not over, and not ours to undo.
    if (!file.tryLock()) return Taken::Skipped;
    const auto bytes = readAll(file, kLargestRewrite * 3);
    if (!bytes) return Taken::Failed;
    const auto entry = parse(*bytes);
    Held held{journalPath, std::move(file)};
    // Cut short: written before the first byte of the file was, so the file is as it was.
    if (!entry) {
        drop(held);
        return Taken::Done;
    }
    // The journal of this file, whatever spelling of its path wrote it: the same name beside it in any letter
    // case, or the same file on the disk.
    const auto written = fileIdOf(entry->path);
    const bool ours = (beside && sameNameIgnoringCase(nameOf(entry->path), nameOf(target))) ||
                      (written && written == fileIdOf(target));
    if (!ours) return Taken::Skipped;
    if (!rollBack(target, *entry)) return Taken::Failed;
    drop(held);
    return Taken::Done;
}

}  // namespace

bool putBack(const std::string& path) {
    const auto target = followLinks(path);
    // A path that leads nowhere (no file, links in a loop) has nothing of ours to put back; one the system
    // would not say anything about may.
    if (!target) return pathKind(path) == PathKind::Missing;
    // Beside the file. A folder that cannot be listed is asked for the journal its name gives.
    const std::string folder = folderOf(*target);
    auto beside = filesStartingWith(folder, kPrefix);
    if (!beside) {
        const std::string named = besidePath(*target);
        switch (pathKind(named)) {
        case PathKind::Missing:
        case PathKind::Other: beside.emplace(); break;
        case PathKind::Regular: beside = std::vector<std::string>{named}; break;
        case PathKind::Unknown: return false;
        }
    }
    for (const std::string& journal : *beside)
        if (take(journal, *target, true) == Taken::Failed) return false;
    // In the state folder: one this user cannot list holds no journal of this user's.
    const std::string state = stateFolder();
    for (const std::string& journal : state.empty() ? std::vector<std::string>{} : filesStartingWith(state, kStatePrefix).value_or(std::vector<std::string>{}))
        if (take(journal, *target, false) == Taken::Failed) return false;
    return true;
}

}  // namespace files::journal

namespace files {

InPlaceStatus rewriteInPlace(const std::string& path, File& file, const std::string& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > journal::kLargestRewrite) return InPlaceStatus::Failed;
    if (faults::planted(faults::Planted::UnjournaledRewrite)) {
        const bool written = file.truncate(0) && journal::writeAll(file, bytes) && file.sync();
        return written ? InPlaceStatus::Done : InPlaceStatus::Failed;
    }
    // A journal a killed write left is dealt with first, or a kill now would leave two; then the old bytes are
    // read, as that may have put some back.
    if (!journal::putBack(path)) return InPlaceStatus::Failed;
    const auto oldBytes = readAll(file, journal::kLargestRewrite);
    if (!oldBytes) return InPlaceStatus::Failed;
    if (*oldBytes == bytes) return InPlaceStatus::Done;
    auto held = journal::write({path, *oldBytes, bytes});
    if (!held) return InPlaceStatus::Failed;
    if (journal::writeAll(file, bytes) && file.truncate(static_cast<std::int64_t>(bytes.size())) && file.sync() &&
        journal::holds(file, bytes)) {
        journal::drop(*held);
        return InPlaceStatus::Done;
    }
    if (!journal::putOldBytesBack(file, *oldBytes)) return InPlaceStatus::Unverified;
    journal::drop(*held);
    return InPlaceStatus::Failed;
}

}  // namespace files
