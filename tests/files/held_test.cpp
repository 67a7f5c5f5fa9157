// A file another program holds open so that it may not be used: told apart from a refusal for good, since the
// program that holds it (the game, most likely) lets go of it sooner or later.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "files/files.h"
#include "save/reader.h"
#include "save/writer.h"
#include "save_image.h"

namespace {

using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
using testsupport::utf8Path;

#ifdef _WIN32

// The ways a game may hold its save, and what each allows the program: reading it, writing into it, putting a
// whole new file in its place.
TEST(HeldElsewhere, WhatAnotherProgramsHandleLetsNoOneDoIsHeldNotRefused) {
    TempDir dir;
    const std::string path = utf8Path(dir / "DK4_save.dat");
    const SaveImage image;
    const struct {
        const char* who;
        DWORD access, share;
        files::OpenStatus read, update;
        files::WholeStatus replace;
    } cases[] = {
        {"keeps it to itself", GENERIC_READ, 0, files::OpenStatus::Held, files::OpenStatus::Held, files::WholeStatus::Held},
        {"writes it, sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         files::OpenStatus::Ok, files::OpenStatus::Held, files::WholeStatus::Done},
        {"reads it, letting others read and write but not replace it", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
         files::OpenStatus::Ok, files::OpenStatus::Ok, files::WholeStatus::Held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        image.writeTo(path);
        const HANDLE other = ::CreateFileW(testsupport::fsPath(path).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const auto opened = [&](bool update) {
            files::OpenStatus status;
            const files::File file = update ? files::File::openForUpdate(path, status) : files::File::openForReading(path, status);
            return status;
        };
        EXPECT_EQ(opened(false), c.read);
        EXPECT_EQ(opened(true), c.update);
        EXPECT_EQ(save::readSave(path).status, c.read == files::OpenStatus::Held ? save::ReadStatus::Held : save::ReadStatus::Ok);
        EXPECT_EQ(save::checkWritable(path), c.update == files::OpenStatus::Held ? save::WriteStatus::Held : save::WriteStatus::Done);
        const std::string whole(save::kMinimumFileSize, 'x');
        EXPECT_EQ(files::replaceWith(path, whole, files::WholeOptions{}), c.replace);
        ::CloseHandle(other);
        if (c.replace == files::WholeStatus::Held) {
            EXPECT_EQ(readFile(path), image.bytes());
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
            << "no temporary file left";
    }
    // Let go of, the file is the program's to use again.
    files::OpenStatus status;
    EXPECT_TRUE(files::File::openForUpdate(path, status).isOpen());
}

#else

// POSIX holds no file for one program alone; what comes nearest is a program running from the file, which no
// one may write meanwhile.
TEST(HeldElsewhere, AFileAProgramRunsFromIsHeldNotRefused) {
    const std::string self = "/proc/self/exe";
    const int probe = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    const int error = errno;
    if (probe >= 0) ::close(probe);
    if (probe >= 0 || error != ETXTBSY) GTEST_SKIP() << "this system lets a running program's file be opened for writing";
    files::OpenStatus status;
    EXPECT_FALSE(files::File::openForUpdate(self, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Held);
    EXPECT_EQ(save::checkWritable(self), save::WriteStatus::Held);
    EXPECT_TRUE(files::File::openForReading(self, status).isOpen()) << "reading it is allowed";
}

#endif

}  // namespace
