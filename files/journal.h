// The journal of in-place writes: what a write into a file itself (rather than a whole copy renamed over it)
// replaces and what it writes, kept whole in the state folder, named after the file's identity (beside the file
// where there is no state folder fit for use, or it takes no new file), from before the first byte is
// overwritten until the last is read back. A write cut off between the two leaves the file a mix of old and new
// bytes, and its journal; the next open of the file for a command finds the journal and puts the old bytes back.
// Nothing outside the file layer reaches these: a command opens its files with files::openForCommand, and
// rewrites one with files::writeWhole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"

namespace files::journal {

// One write: the path it went through, the file's bytes before and after.
struct Entry {
    std::string path, oldBytes, newBytes;
    bool operator==(const Entry&) const = default;
};

// The journal's bytes: a mark, each part after its length, and a checksum of all that, which tells a journal cut
// short by a kill (so written before the file was touched) from a whole one.
std::string text(const Entry& entry);
// Nothing for anything that is not a whole journal: cut short, altered, or with bytes after its end.
std::optional<Entry> parse(std::string_view text);

// Where the journal of a write through `target` lies: beside the file, named after its name; or in the state
// folder, named after its whole path (empty when the program has no state folder).
std::string besidePath(const std::string& target);
std::string inStateFolderPath(const std::string& target);
// Where the journal of a file with more than one name lies: in the state folder, named after the file's identity.
std::string inStateFolderPath(const FileId& id);

// Whether `now` is what a write from `oldBytes` to `newBytes` leaves when it is cut off part-way: each byte its
// old one or its new one, the length anywhere from the old to the new, and, past the old end, zeros where the
// disk had not been written yet.
bool isMix(std::string_view now, std::string_view oldBytes, std::string_view newBytes);

// Puts back what writes in place through `path` left when they were cut off: the file gets its old bytes and size
// back when it holds a mix of old and new (one that holds all of either, or that someone else wrote since, is
// left as it is), then the journal goes. Another user's file, or one larger than any journal, is left alone; a
// journal of another file is not read past the path it names. A journal of this file that another copy of the
// program holds (its write is going on) is waited for, up to a command's wait for another's (Busy after that).
// Failed when that could not be done, or the system would not tell what lies where a journal of this user's may
// (a folder it would not list, a file it would not look at or lock).
enum class PutBack { Done, Busy, Failed };
[[nodiscard]] PutBack putBack(const std::string& path);

}  // namespace files::journal
