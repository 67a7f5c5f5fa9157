// The few file operations the program needs on the player's files, done so that a bad path can neither hang
// the program (a FIFO, a device) nor be mistaken for a save file (a directory), and so that every failure of
// a read, a write, a flush or a close is seen by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace save {

// True when something exists at the path, whatever it is; the empty path never exists.
bool pathExists(const std::string& path);

// True when the path names a regular file (links followed).
bool isRegularFile(const std::string& path);

enum class OpenStatus {
    Ok,
    Missing,     // nothing at the path
    NotRegular,  // a directory, FIFO, device or socket: never opened
    Refused,     // the system would not open it (permissions, a read-only file system ...)
};

class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Opens an existing regular file, never creating or truncating it.
    static File openForReading(const std::string& path, OpenStatus& status);
    static File openForUpdate(const std::string& path, OpenStatus& status);

    bool isOpen() const { return fd_ >= 0; }
    std::int64_t size() const;  // -1 when unknown

    // Whole reads and writes at absolute offsets; false on any error or short transfer.
    bool readAt(std::int64_t offset, void* data, std::size_t length) const;
    bool writeAt(std::int64_t offset, const void* data, std::size_t length);
    bool sync();
    // Closes and tells whether the close went well (a failing close can lose written data).
    bool close();

    int descriptor() const { return fd_; }

private:
    static File open(const std::string& path, int flags, OpenStatus& status);
    int fd_ = -1;
};

}  // namespace save
