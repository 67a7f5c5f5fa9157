// What the fuzz targets share: a property that fails stops the run, so libFuzzer keeps the input that broke it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::abort();
}

// True when the bytes are UTF-8 as QString::fromUtf8 takes it without replacing anything.
inline bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned cp = 0, min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 1, cp = b & 0x1Fu, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2, cp = b & 0x0Fu, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3, cp = b & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}


// A time text split into its parts, when it has the shape every time text has: two-digit minutes, ', two-digit
// seconds below 60, ", and at most three digits of thousandths.
struct TimeParts {
    int minutes = 0;
    int seconds = 0;
    std::string_view thousandths;
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool splitTime(std::string_view t, TimeParts& parts) {
    if (t.size() < 6 || t.size() > 9) return false;
    if (!isDigit(t[0]) || !isDigit(t[1]) || t[2] != '\'' || !isDigit(t[3]) || !isDigit(t[4]) || t[5] != '"') return false;
    for (char c : t.substr(6))
        if (!isDigit(c)) return false;
    parts.minutes = (t[0] - '0') * 10 + (t[1] - '0');
    parts.seconds = (t[3] - '0') * 10 + (t[4] - '0');
    parts.thousandths = t.substr(6);
    return parts.seconds < 60;
}

inline int decimalValue(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}


// A file of the given name in a folder of the run's own, removed at the end; /dev/shm keeps the many writes
// off the disk.
inline std::string& scratchFolder() {
    static std::string folder;
    return folder;
}

inline void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

inline std::string scratchPath(const char* name) {
    if (scratchFolder().empty()) {
        std::string parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') parent = tmp;
        std::string pattern = parent + "/mizu_fuzz.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail(__FILE__, __LINE__, "mkdtemp");
        scratchFolder() = pattern;
        std::atexit(removeScratch);
    }
    return scratchFolder() + "/" + name;
}

inline void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail(__FILE__, __LINE__, "cannot write a scratch file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fail(__FILE__, __LINE__, "short write");
    if (std::fclose(f) != 0) fail(__FILE__, __LINE__, "close");
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition); \
    } while (false)
