// Whole-file writes and the journal of in-place writes, on top of the platform's calls: the same steps on every
// system, so that every writer of the player's files (backup, restore, settings) takes them.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/files.h"

#ifndef MIZU_PLANTED_FAULT
#define MIZU_PLANTED_FAULT 0
#endif

namespace files {
namespace {

// The most an in-place write rewrites: far more than a save file or a settings file ever holds.
constexpr std::int64_t kLargestRewrite = std::int64_t{16} << 20;

bool holds(const File& file, const std::string& bytes) {
    const auto read = readAll(file, static_cast<std::int64_t>(bytes.size()));
    return read && *read == bytes;
}

// Opened again by its name and read back: what a later reader of the file will find there.
bool pathHolds(const std::string& path, const std::string& bytes) {
    OpenStatus status;
    const File file = File::openForReading(path, status);
    return status == OpenStatus::Ok && holds(file, bytes);
}

bool writeWhole(File& file, const std::string& bytes) { return file.writeAt(0, bytes.data(), bytes.size()); }

// A whole copy of the bytes under a temporary name in a folder, flushed and read back; removed again unless it
// is given a name.
class Staged {
public:
    Staged(const std::string& folder, const std::string& bytes, const WholeOptions& options) {
        File out = File::createTemporary(folder, name_);
        if (!out.isOpen()) {
            name_.clear();
            status_ = WholeStatus::Refused;
            return;
        }
        if (!out.setPermissions(options.permissions)) {
            // A file system that keeps no permission bits (a FAT card) refuses them all, and a copy of ours cannot
            // be given to another user: where that matters, the file is better written in place.
            const auto copy = permissionsOf(name_);
            if (options.permissionsRequired || !copy || (options.permissions.owner && copy->owner != options.permissions.owner)) {
                out.close();
                status_ = WholeStatus::Refused;
                return;
            }
        }
        bool ok = writeWhole(out, bytes);
#if MIZU_PLANTED_FAULT != 2
        ok = ok && out.sync();
#endif
        ok = ok && holds(out, bytes);
        ok = out.close() && ok;
        status_ = ok ? WholeStatus::Done : WholeStatus::Failed;
    }
    ~Staged() {
        if (!name_.empty()) removeFile(name_);
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    WholeStatus status() const { return status_; }
    const std::string& name() const { return name_; }
    void release() { name_.clear(); }

private:
    std::string name_;
    WholeStatus status_ = WholeStatus::Failed;
};

WholeStatus afterNaming(const std::string& target, const std::string& bytes) {
    syncFolderOf(target);
    return pathHolds(target, bytes) ? WholeStatus::Done : WholeStatus::Unverified;
}

// The journal: what an in-place write replaces and what it writes, whole, with a checksum that tells a
// journal cut short by a kill (the overwrite had not begun) from a whole one.
constexpr std::string_view kJournalMark = "mizutamaguruma in-place journal 1\n";
constexpr char kJournalPrefix[] = ".mizutamaguruma-journal-";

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

struct Journal {
    std::string path, oldBytes, newBytes;
};

std::string journalText(const Journal& j) {
    std::string out(kJournalMark);
    for (const std::string* part : {&j.path, &j.oldBytes, &j.newBytes}) {
        putNumber(out, part->size());
        out += *part;
    }
    putNumber(out, checksum(out));
    return out;
}

std::optional<Journal> parseJournal(const std::string& text) {
    if (text.size() < kJournalMark.size() + 8 || text.compare(0, kJournalMark.size(), kJournalMark) != 0) return std::nullopt;
    std::size_t at = kJournalMark.size();
    const auto number = [&](std::uint64_t& value) {
        if (text.size() - at < 8) return false;
        value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)])} << (8 * i);
        at += 8;
        return true;
    };
    Journal j;
    for (std::string* part : {&j.path, &j.oldBytes, &j.newBytes}) {
        std::uint64_t size = 0;
        if (!number(size) || size > text.size() - at) return std::nullopt;
        part->assign(text, at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
    }
    const std::size_t end = at;
    std::uint64_t sum = 0;
    if (!number(sum) || at != text.size() || sum != checksum(std::string_view(text).substr(0, end))) return std::nullopt;
    return j;
}

// Beside the file, named after its name; in the state folder, named after its whole path.
std::string journalBeside(const std::string& target) {
    return joinPath(folderOf(target), kJournalPrefix + hex(checksum(nameOf(target))));
}
std::string journalInStateFolder(const std::string& target) {
    const std::string folder = stateFolder();
    return folder.empty() ? std::string() : joinPath(folder, "journal-" + hex(checksum(target)));
}

enum class JournalStatus { Written, NotMade, Failed };

// A journal written and held: this program's lock on it tells another copy of the program that looks at the
// file meanwhile that the write is going on, so that it neither rolls it back nor removes the journal.
struct HeldJournal {
    std::string path;
    File file;
};

// Written whole under a name that nothing stands at, locked, flushed with its folder and read back. Anything
// short of that leaves no journal there.
JournalStatus writeJournalAt(const std::string& where, const std::string& text, HeldJournal& held) {
    bool existed = false;
    File out = File::createNew(where, existed);
    if (!out.isOpen()) return existed ? JournalStatus::Failed : JournalStatus::NotMade;
    // Another copy that found the new, empty file first takes it for one cut short and removes it.
    if (!out.tryLock()) return JournalStatus::Failed;
    if (writeWhole(out, text) && out.sync() && holds(out, text) && flushFolder(folderOf(where))) {
        held = {where, std::move(out)};
        return JournalStatus::Written;
    }
    out.close();
    removeFile(where);
    return JournalStatus::Failed;
}

std::optional<HeldJournal> writeJournal(const std::string& target, const std::string& text) {
    HeldJournal held;
    switch (writeJournalAt(journalBeside(target), text, held)) {
    case JournalStatus::Written: return held;
    case JournalStatus::Failed: return std::nullopt;
    case JournalStatus::NotMade: break;
    }
    // The file's folder takes no new file (a read-only folder with a writable file in it): the state folder.
    const std::string elsewhere = journalInStateFolder(target);
    if (!elsewhere.empty() && makeFolders(folderOf(elsewhere)) && writeJournalAt(elsewhere, text, held) == JournalStatus::Written)
        return held;
    return std::nullopt;
}

// Let go and removed: the write it guarded is over.
void dropJournal(HeldJournal& journal) {
    journal.file.close();
    if (removeFile(journal.path)) syncFolderOf(journal.path);
}

// What an in-place write leaves part-way: each byte its old one or its new one, and the length anywhere from
// the old to the new (a file that grew may show zeros where the disk had not yet been written).
bool isMix(const std::string& now, const std::string& oldBytes, const std::string& newBytes) {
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

bool putBack(File& file, const std::string& oldBytes) {
    return writeWhole(file, oldBytes) && file.truncate(static_cast<std::int64_t>(oldBytes.size())) && file.sync() &&
           holds(file, oldBytes);
}

// True when the journal is dealt with and may go.
bool rollBack(const std::string& target, const Journal& journal) {
    OpenStatus status;
    File file = File::openForUpdate(target, status);
    if (status == OpenStatus::Missing) return true;  // removed since: nothing of ours to put back
    if (status != OpenStatus::Ok) return false;
    const auto now = readAll(file, kLargestRewrite * 2);
    if (!now) return false;
    // Whole old or whole new, or another program's bytes since (the game saved): left as they are.
    if (*now == journal.oldBytes || *now == journal.newBytes || !isMix(*now, journal.oldBytes, journal.newBytes)) return true;
    const bool back = putBack(file, journal.oldBytes);
    return file.close() && back;
}

}  // namespace

std::optional<std::string> readAll(const File& file, std::int64_t limit) {
    const std::int64_t size = file.size();
    if (size < 0 || size > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!bytes.empty() && !file.readAt(0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

WholeStatus replaceWith(const std::string& target, const std::string& bytes, const WholeOptions& options) {
    Staged staged(folderOf(target), bytes, options);
    if (staged.status() != WholeStatus::Done) return staged.status();
    if (options.stillWanted && !options.stillWanted()) return WholeStatus::Failed;
    switch (renameOver(staged.name(), target)) {
    case RenameStatus::Done: staged.release(); return afterNaming(target, bytes);
    case RenameStatus::NotAllowed: return WholeStatus::Refused;
    case RenameStatus::Held: return WholeStatus::Held;
    case RenameStatus::Failed: return WholeStatus::Failed;
    }
    return WholeStatus::Failed;
}

WholeStatus createWith(const std::string& target, const std::string& bytes, const WholeOptions& options) {
    switch (pathKind(target)) {
    case PathKind::Regular: {
        // An empty file is the name a killed run reserved: ours to take over. Anything else is kept.
        OpenStatus status;
        const File there = File::openForReading(target, status);
        if (status != OpenStatus::Ok || there.size() < 0) return WholeStatus::Failed;
        if (there.size() > 0) return WholeStatus::Exists;
        return replaceWith(target, bytes, options);
    }
    case PathKind::Other:
    case PathKind::Unknown: return WholeStatus::Failed;
    case PathKind::Missing: break;
    }
    Staged staged(folderOf(target), bytes, options);
    if (staged.status() != WholeStatus::Done) return staged.status();
    // A link refuses an existing name, so a file that appeared meanwhile is never replaced unasked.
    switch (linkNew(staged.name(), target)) {
    case LinkStatus::Done: return afterNaming(target, bytes);  // the temporary name goes with `staged`
    case LinkStatus::Exists: return isRegularFile(target) ? WholeStatus::Exists : WholeStatus::Failed;
    case LinkStatus::Failed: return WholeStatus::Failed;
    case LinkStatus::Unsupported: break;
    }
    bool existed = false;
    File reservation = File::createNew(target, existed);
    if (!reservation.isOpen()) return existed && isRegularFile(target) ? WholeStatus::Exists : WholeStatus::Failed;
#if MIZU_PLANTED_FAULT == 3
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        if (!reservation.writeAt(static_cast<std::int64_t>(at), bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at)))
            return WholeStatus::Failed;
    reservation.sync();
    reservation.close();
    return WholeStatus::Done;
#else
    reservation.close();
    // A kill from here to the rename leaves the empty reservation, never taken for a file and taken over next time.
    if (renameOver(staged.name(), target) != RenameStatus::Done) {
        removeFile(target);  // our own empty reservation, never an earlier file
        return WholeStatus::Failed;
    }
    staged.release();
    return afterNaming(target, bytes);
#endif
}

InPlaceStatus rewriteInPlace(const std::string& path, File& file, const std::string& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kLargestRewrite) return InPlaceStatus::Failed;
#if MIZU_PLANTED_FAULT == 1
    const bool planted = file.truncate(0) && writeWhole(file, bytes) && file.sync();
    return planted ? InPlaceStatus::Done : InPlaceStatus::Failed;
#endif
    // A journal a killed write left is dealt with first, or a kill now would leave two; then the old bytes are
    // read, as that may have put some back.
    if (!recoverInPlaceWrite(path)) return InPlaceStatus::Failed;
    const auto oldBytes = readAll(file, kLargestRewrite);
    if (!oldBytes) return InPlaceStatus::Failed;
    if (*oldBytes == bytes) return InPlaceStatus::Done;
    auto journal = writeJournal(path, journalText({path, *oldBytes, bytes}));
    if (!journal) return InPlaceStatus::Failed;
    if (writeWhole(file, bytes) && file.truncate(static_cast<std::int64_t>(bytes.size())) && file.sync() && holds(file, bytes)) {
        dropJournal(*journal);
        return InPlaceStatus::Done;
    }
    if (!putBack(file, *oldBytes)) return InPlaceStatus::Unverified;
    dropJournal(*journal);
    return InPlaceStatus::Failed;
}

namespace {

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    // Windows and FAT-family cards take a name in any letter case; the names here are compared in ASCII.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

enum class Recovery { Done, Skipped, Failed };

// One journal found beside the target or in the state folder, if it is the target's.
Recovery recoverFrom(const std::string& journalPath, const std::string& target, bool beside) {
    OpenStatus status;
    File file = File::openForReading(journalPath, status);
    if (status == OpenStatus::Missing) return Recovery::Skipped;  // dropped meanwhile by the copy that wrote it
    if (status != OpenStatus::Ok) return Recovery::Failed;
    // Held by a copy of the program that is writing right now: its write is not over, and not ours to undo.
    if (!file.tryLock()) return Recovery::Skipped;
    const auto text = readAll(file, kLargestRewrite * 3);
    if (!text) return Recovery::Failed;
    const auto journal = parseJournal(*text);
    HeldJournal held{journalPath, std::move(file)};
    // Cut short: written before the first byte of the file was, so the file is as it was.
    if (!journal) {
        dropJournal(held);
        return Recovery::Done;
    }
    // The journal of this file, whatever spelling of its path wrote it: the same name beside it in any letter
    // case, or the same file on the disk.
    const auto written = fileIdOf(journal->path);
    const bool ours = (beside && sameNameIgnoringCase(nameOf(journal->path), nameOf(target))) ||
                      (written && written == fileIdOf(target));
    if (!ours) return Recovery::Skipped;
    if (!rollBack(target, *journal)) return Recovery::Failed;
    dropJournal(held);
    return Recovery::Done;
}

}  // namespace

std::vector<std::string> temporariesIn(const std::string& folder) {
    // Exactly the names createTemporary makes: the prefix and six more characters.
    return filesStartingWith(folder, kTemporaryPrefix, std::string_view(kTemporaryPrefix).size() + 6).value_or(std::vector<std::string>{});
}

bool recoverInPlaceWrite(const std::string& path) {
    const auto target = followLinks(path);
    // A path that leads nowhere (no file, links in a loop) has nothing of ours to put back; one the system
    // would not say anything about may.
    if (!target) return pathKind(path) == PathKind::Missing;
    // Beside the file. A folder that cannot be listed is asked for the journal its name gives.
    const std::string folder = folderOf(*target);
    auto beside = filesStartingWith(folder, kJournalPrefix);
    if (!beside) {
        const std::string named = journalBeside(*target);
        switch (pathKind(named)) {
        case PathKind::Missing:
        case PathKind::Other: beside.emplace(); break;
        case PathKind::Regular: beside = std::vector<std::string>{named}; break;
        case PathKind::Unknown: return false;
        }
    }
    for (const std::string& journal : *beside)
        if (recoverFrom(journal, *target, true) == Recovery::Failed) return false;
    // In the state folder: one this user cannot list holds no journal of this user's.
    const std::string state = stateFolder();
    for (const std::string& journal : state.empty() ? std::vector<std::string>{} : filesStartingWith(state, "journal-").value_or(std::vector<std::string>{}))
        if (recoverFrom(journal, *target, false) == Recovery::Failed) return false;
    return true;
}

}  // namespace files
