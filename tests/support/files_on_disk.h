// What tests make and look at in their folders, alike on every platform, and what a folder lets them make.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "files/files.h"

namespace testsupport {

// A file holding `text`, its folders made as needed.
void touch(const std::filesystem::path& file, const std::string& text = "x");
// The bytes a file holds, as a string; empty when there is no file to read.
std::string contents(const std::filesystem::path& file);
// How many names a folder holds: a temporary file left behind shows as one more.
std::size_t entriesIn(const std::filesystem::path& folder);
// The names a folder holds, as the system spells them (UTF-16 on Windows).
std::set<std::wstring> namesIn(const std::filesystem::path& folder);

// A symbolic link to nothing. Where std::filesystem makes no symbolic links (it has no call for them on Windows),
// the name is simply missing, which every command takes the same way.
void linkToNothing(const std::filesystem::path& link);
// Whether std::filesystem makes symbolic links in this folder, tried there. The tests make and read their links
// through it, so this, not what the system itself might allow, is what they can show.
bool makesSymbolicLinks(const std::filesystem::path& folder);

// What the file layer tells of the file a path names (which file, its size, when it was last written), from a
// look through a handle opened to read it; nothing when it cannot be opened.
std::optional<files::FileStamp> stampOf(const std::filesystem::path& file);

// What the folder's file system and this process allow, as the file layer finds it.
files::Capabilities capabilitiesOf(const std::filesystem::path& folder);

}  // namespace testsupport
