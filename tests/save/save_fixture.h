// The folders the reader's and the writer's tests work in, shared by the tests every platform runs and those
// only POSIX systems run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "files/faults.h"
#include "files/files.h"
#include "save/reader.h"
#include "save/writer.h"
#include "save_image.h"

namespace savetest {

class ReadSave : public ::testing::Test {
protected:
    save::ReadResult load(const testsupport::SaveImage& image) {
        image.writeTo(path());
        return save::readSave(path());
    }
    std::string path() const { return (dir / "DK4_save.dat").string(); }
    testsupport::TempDir dir;
};

class SaveWriterTest : public ::testing::Test {
protected:
    void TearDown() override { files::faults::clear(); }
    std::string path() const { return (dir / "DK4_save.dat").string(); }
    // Writes as the window does: checked, then written against what a load read.
    save::WriteStatus writeFile(const save::Choices& choices) {
        const save::WriteStatus checked = save::checkWritable(path());
        if (checked != save::WriteStatus::Done) return checked;
        const auto loaded = save::readSave(path());
        return save::writeChoices(path(), loaded.snapshot, choices).status;
    }
    testsupport::TempDir dir;
};

}  // namespace savetest
