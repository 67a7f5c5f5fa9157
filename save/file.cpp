#include "save/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace save {

bool pathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() { close(); }

File File::open(const std::string& path, int flags, OpenStatus& status) {
    File file;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        status = pathExists(path) ? OpenStatus::Refused : OpenStatus::Missing;  // a dangling link exists but cannot open
        return file;
    }
    // Looked at before opening: opening a FIFO or a device can block or act on the device.
    if (!S_ISREG(st.st_mode)) {
        status = OpenStatus::NotRegular;
        return file;
    }
    // O_NONBLOCK still guards the moment between the look and the open, should the path change meanwhile.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT ? OpenStatus::Missing : errno == EISDIR ? OpenStatus::NotRegular : OpenStatus::Refused;
        return file;
    }
    file.fd_ = fd;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.close();
        status = OpenStatus::NotRegular;
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    status = OpenStatus::Ok;
    return file;
}

File File::openForReading(const std::string& path, OpenStatus& status) { return open(path, O_RDONLY, status); }

File File::openForUpdate(const std::string& path, OpenStatus& status) { return open(path, O_RDWR, status); }

std::int64_t File::size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::readAt(std::int64_t offset, void* data, std::size_t length) const {
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = ::pread(fd_, p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the end of the file before the field ends
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::writeAt(std::int64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::pwrite(fd_, p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool File::close() {
    if (fd_ < 0) return true;
    // Linux closes the descriptor even when close reports an error, so it is never retried.
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

}  // namespace save
