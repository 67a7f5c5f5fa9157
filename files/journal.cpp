// The journal of in-place writes: its format, where it lies, writing it, and finding it and putting its file back.
#include "files/journal.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "files/command_lock.h"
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
        if (!number(size) || size > text.size() - at || size > static_cast<std::uint64_t>(kLargestFile)) return std::nullopt;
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

std::string inStateFolderPath(const FileId& id) {
    const std::string folder = stateFolder();
    return folder.empty() ? std::string() : joinPath(folder, kStatePrefix + hex(id.device) + "-" + hex(id.index));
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

enum class Made {
    Written,
    NotMade,   // the folder takes no new file
    Occupied,  // something stands at the name: another user's file or link in a shared folder, or a journal of
               // another file whose name's checksum is the same
    Failed,
};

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
    if (!out.isOpen()) return existed ? Made::Occupied : Made::NotMade;
    // Locked from its making. Where the file system keeps no locks, a look can lock no journal there either, and
    // fails rather than take this one.
    if (writeAll(out, bytes) && out.sync() && holds(out, bytes) && flushFolder(folderOf(where))) {
        held = {where, std::move(out)};
        return Made::Written;
    }
    removeFile(where);
    return Made::Failed;
}

// In the state folder, named after the file's identity, where a look through any of its names finds it, even one
// made after a kill cut the write off: beside one name, a look through another (in another folder, or linked
// since) would never see it, and would act on a file half-written. Beside the file, where a look through its name
// finds it, where there is no state folder of the player's alone or it takes no new file; but never for a file
// with other names, which a look through one of those would then find half-written: its write is refused.
std::optional<Held> write(const Entry& entry, const FileId& id, bool otherNames) {
    const std::string bytes = text(entry);
    Held held;
    const std::string state = stateFolderForUse();
    const std::string beside = otherNames ? std::string() : besidePath(entry.path);
    const std::string elsewhere = state.empty() ? std::string() : inStateFolderPath(id);
    for (const std::string& where : {elsewhere, beside}) {
        if (where.empty()) continue;
        switch (writeAt(where, bytes, held)) {
        case Made::Written: return held;
        case Made::Failed: return std::nullopt;
        case Made::NotMade:
        case Made::Occupied: break;
        }
    }
    return std::nullopt;
}

// Removed, then let go: the write it guarded is over. Were it let go first, another copy could lock it in between
// and write its own journal into it, which this removal would then take away.
void drop(Held& journal) {
    const bool removed = removeFile(journal.path);
    journal.file.close();
    if (removed) syncFolderOf(journal.path);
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
    const auto now = readAll(file, kLargestFile * 2);
    if (!now) return false;
    // Whole old or whole new, or another program's bytes since (the game saved): left as they are.
    if (*now == entry.oldBytes || *now == entry.newBytes || !isMix(*now, entry.oldBytes, entry.newBytes)) return true;
    const bool back = putOldBytesBack(file, entry.oldBytes);
    return file.close() && back;
}

// The most a journal of this program holds: its mark, three parts no larger than a rewrite, their lengths and
// the checksum.
constexpr std::int64_t kLargestJournal = static_cast<std::int64_t>(kMark.size()) + 3 * (8 + kLargestFile) + 8;

// Whether `path` reaches the file `id`; nothing when the system would not say.
std::optional<bool> reaches(const std::string& path, const std::optional<FileId>& id) {
    if (const auto found = fileIdOf(path)) return id && *found == *id;
    if (pathKind(path) != PathKind::Missing) return std::nullopt;
    return false;
}

// The path a journal names, read from its head: far less than the whole of a journal of another file, which is
// never read. Empty when the head is not whole (the journal is cut short, or is no journal); false when it could
// not be read.
bool readPathIn(const File& file, std::int64_t size, std::optional<std::string>& path) {
    path.reset();
    const std::size_t head = kMark.size() + 8;
    if (size < static_cast<std::int64_t>(head)) return true;
    std::string bytes(head, '\0');
    if (!file.readAt(0, bytes.data(), head)) return false;
    if (std::string_view(bytes).substr(0, kMark.size()) != kMark) return true;
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{static_cast<unsigned char>(bytes[kMark.size() + static_cast<std::size_t>(i)])} << (8 * i);
    if (length > static_cast<std::uint64_t>(kLargestFile) || length > static_cast<std::uint64_t>(size) - head) return true;
    std::string named(static_cast<std::size_t>(length), '\0');
    if (!named.empty() && !file.readAt(static_cast<std::int64_t>(head), named.data(), named.size())) return false;
    path = std::move(named);
    return true;
}

enum class Taken { Done, Skipped, Busy, Failed };

using Deadline = std::chrono::steady_clock::time_point;

// Whether a journal naming `path` is the target's, whatever spelling of its path wrote it: the same name beside
// it, or a name that reaches the same file there (another letter case, where the file system ignores case), or a
// path that reaches the same file on the disk. On a disk that tells case apart, a name in another case is another
// file. Nothing when the system would not say.
std::optional<bool> names(const std::string& path, const std::string& target, const std::optional<FileId>& targetId, bool beside) {
    if (beside && nameOf(path) == nameOf(target)) return true;
    for (const std::string& spelling : beside ? std::vector<std::string>{joinPath(folderOf(target), nameOf(path)), path} : std::vector<std::string>{path}) {
        const auto same = reaches(spelling, targetId);
        if (!same || *same) return same;
    }
    return false;
}

// One journal found beside the target or in the state folder, if it is the target's: the one place a journal is
// taken, so every rule about which journal may be acted on stands here. Anything the system would not tell
// about fails the look: a file half-written is never taken for one without a journal.
Taken take(const Listed& found, const std::string& target, const std::optional<FileId>& targetId, bool beside, Deadline deadline) {
    // In the state folder, a journal named after the target's identity is the target's, whatever name wrote it
    // and whether or not that name is still there.
    const bool byIdentity = !beside && targetId && found.path == inStateFolderPath(*targetId);
    const bool namedAfterTarget = byIdentity || found.path == (beside ? besidePath(target) : inStateFolderPath(target));
    // Larger than any journal this program writes: another program's file, not ours to read or remove.
    if (found.size > kLargestJournal) return Taken::Skipped;
    OpenStatus status;
    // The name itself, as it was listed: a link put there since leads to what is not this user's journal.
    File file = File::openHereForReading(found.path, status);
    switch (status) {
    case OpenStatus::Ok: break;
    case OpenStatus::Missing: return Taken::Skipped;  // dropped meanwhile by the copy that wrote it
    case OpenStatus::NotRegular: return Taken::Skipped;  // something else put at its name since: no journal
    default: return Taken::Failed;
    }
    // Read before it is locked, then again under the lock: a journal of another file is never locked here, as a
    // lock, even for a moment, tells a look at that file that its write is going on.
    std::optional<std::string> path;
    const auto readHead = [&]() -> std::optional<Taken> {
        // What was opened is what was listed: another user may have put a file of theirs there meanwhile.
        const auto owned = file.isThisUsers();
        const std::int64_t size = file.size();
        if (!owned || size < 0) return Taken::Failed;
        if (!*owned || size > kLargestJournal) return Taken::Skipped;
        if (!readPathIn(file, size, path)) return Taken::Failed;
        // A state-folder journal is found by the path in it, which must name one file from any folder: a relative
        // one (no journal of this program's holds one) could be taken by a look from another folder.
        if (path && !beside && !isAbsolutePath(*path)) return Taken::Skipped;
        if (path && !byIdentity) {
            const auto ours = names(*path, target, targetId, beside);
            // One in the state folder named after another file is the target's only if its path reaches the
            // target now. One whose path gets no answer (its folder closed since, its share gone) is that other
            // file's, and keeps no command from this one; one named after the target stays unanswered.
            if (!ours) return beside || namedAfterTarget ? Taken::Failed : Taken::Skipped;
            if (!*ours) return Taken::Skipped;
        }
        return std::nullopt;
    };
    if (const auto decided = readHead()) return *decided;
    // A journal whose head is not written yet names no file. Its writer touches its file only once the journal is
    // whole, so a file the journal's own name does not tie it to is whole as it is: another copy's write of some
    // other file, just begun, keeps no look at this one waiting. (A journal of this file that a kill left so
    // short is removed by a look through the name that wrote it.)
    if (!path && !namedAfterTarget) return Taken::Skipped;
    // Held by a copy of the program that is writing right now: a write of the target (or of a file not named
    // yet, as the journal's head is still being written), which is not over and not ours to undo. The target
    // is half-written meanwhile: the look waits for that write, as a command waits for another's, and otherwise
    // tells that the file is in use.
    for (;;) {
        const File::Lock lock = file.tryLock();
        if (lock == File::Lock::Taken) break;
        if (lock == File::Lock::Failed) return Taken::Failed;
        if (std::chrono::steady_clock::now() >= deadline) return Taken::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!path)
            if (const auto decided = readHead()) return *decided;
    }
    // Still under that name: another copy may have dropped it between the listing and the lock.
    const auto id = file.id();
    if (!id) return Taken::Failed;
    const auto named = reaches(found.path, id);
    if (!named) return Taken::Failed;
    if (!*named) return Taken::Skipped;
    if (const auto decided = readHead()) return *decided;
    Held held{found.path, std::move(file)};
    if (path) {
        const auto bytes = readAll(held.file, kLargestJournal);
        if (!bytes) return Taken::Failed;
        const auto entry = parse(*bytes);
        if (entry && !rollBack(target, *entry)) return Taken::Failed;
    }
    // Put back, or cut short: written before the first byte of the file was, so the file is as it was.
    drop(held);
    return Taken::Done;
}

// The journals of this user in a folder. A folder this user may search but not list is asked for the journals
// their names give; one this user cannot even search holds nothing this user made since it was closed to them. Any
// other failure to tell what lies there is no answer.
std::optional<std::vector<Listed>> journalsIn(const std::string& folder, const std::string& prefix, const std::vector<std::string>& named) {
    std::vector<Listed> found;
    switch (listFiles(folder, prefix, 0, found)) {
    case ListStatus::Done: return found;
    case ListStatus::Missing:
    case ListStatus::Closed: return std::vector<Listed>{};
    case ListStatus::Failed: return std::nullopt;
    case ListStatus::Refused: break;
    }
    // Looked at as a listing would: in a shared folder, another user's file or link at one of those names is
    // theirs, and keeps no command of this user's from its file.
    if (listNamedFiles(named, found) != ListStatus::Done) return std::nullopt;
    return found;
}

}  // namespace

PutBack putBack(const std::string& path) {
    const auto target = followLinks(path);
    // A path that leads nowhere (no file, links in a loop) has nothing of ours to put back; one the system
    // would not say anything about may.
    if (!target) return pathKind(path) == PathKind::Missing ? PutBack::Done : PutBack::Failed;
    const auto targetId = fileIdOf(*target);
    if (!targetId && pathKind(*target) != PathKind::Missing) return PutBack::Failed;
    const Deadline deadline = std::chrono::steady_clock::now() + kCommandLockWait;
    const auto takeAll = [&](const std::vector<Listed>& journals, bool beside) {
        for (const Listed& journal : journals) {
            switch (take(journal, *target, targetId, beside, deadline)) {
            case Taken::Done:
            case Taken::Skipped: break;
            case Taken::Busy: return PutBack::Busy;
            case Taken::Failed: return PutBack::Failed;
            }
        }
        return PutBack::Done;
    };
    const auto beside = journalsIn(folderOf(*target), kPrefix, {besidePath(*target)});
    if (!beside) return PutBack::Failed;
    if (const PutBack taken = takeAll(*beside, true); taken != PutBack::Done) return taken;
    // In the state folder, the program's own, by the same rules.
    bool unanswered = false;
    const std::string state = stateFolderForUse(false, &unanswered);
    if (state.empty()) return unanswered ? PutBack::Failed : PutBack::Done;
    // A folder this user may search but not list is asked for each name a journal of the target may have there.
    std::vector<std::string> named{inStateFolderPath(*target)};
    if (targetId) named.push_back(inStateFolderPath(*targetId));
    const auto kept = journalsIn(state, kStatePrefix, named);
    if (!kept) return PutBack::Failed;
    return takeAll(*kept, false);
}

}  // namespace files::journal

namespace files {

InPlaceStatus rewriteInPlace(const std::string& path, File& file, const std::string& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kLargestFile) return InPlaceStatus::Failed;
    if (faults::planted(faults::Planted::UnjournaledRewrite)) {
        const bool written = file.truncate(0) && journal::writeAll(file, bytes) && file.sync();
        return written ? InPlaceStatus::Done : InPlaceStatus::Failed;
    }
    // A journal a killed write left is dealt with first, or a kill now would leave two; then the old bytes are
    // read, as that may have put some back.
    switch (journal::putBack(path)) {
    case journal::PutBack::Done: break;
    case journal::PutBack::Busy: return InPlaceStatus::Held;
    case journal::PutBack::Failed: return InPlaceStatus::Failed;
    }
    const auto oldBytes = readAll(file, kLargestFile);
    if (!oldBytes) return InPlaceStatus::Failed;
    if (*oldBytes == bytes) return InPlaceStatus::Done;
    // The journal names the file from any folder: a later run may start in another.
    const auto absolute = absolutePath(path);
    const auto id = file.id();
    const std::int64_t names = file.linkCount();
    if (!absolute || !id || names < 1) return InPlaceStatus::Failed;
    auto held = journal::write({*absolute, *oldBytes, bytes}, *id, names > 1);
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
