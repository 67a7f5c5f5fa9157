// The journal of in-place writes, on its own: what its reader takes and refuses, what counts as a write cut off
// part-way, and a write cut off before each of its file calls in turn, then put back by the next open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "files/faults.h"
#include "files/files.h"
#include "files/journal.h"
#include "fault_codes.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

namespace fs = std::filesystem;
namespace journal = files::journal;
using files::FileCall;
using testsupport::contents;
using testsupport::TempDir;
using testsupport::utf8Path;

const journal::Entry kEntry{"/games/DK4_save.dat", std::string("old bytes\0, longer", 18), "new"};

TEST(Journal, AWholeJournalReadsBackAsWritten) {
    for (const journal::Entry& entry : {kEntry, journal::Entry{"", "", ""}, journal::Entry{"a", "", std::string(70000, '\xff')}})
        EXPECT_EQ(journal::parse(journal::text(entry)), entry);
}

// Anything but a whole journal is refused: a journal cut short by a kill at any byte, one altered anywhere, one
// with bytes after its end, and the hand-made forms whose sizes lie.
TEST(Journal, EveryMalformedFormIsRefused) {
    const std::string whole = journal::text(kEntry);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(journal::parse(whole.substr(0, cut))) << "cut at " << cut;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string altered = whole;
        altered[at] = static_cast<char>(altered[at] ^ 0x20);
        EXPECT_FALSE(journal::parse(altered)) << "altered at " << at;
    }
    EXPECT_FALSE(journal::parse(whole + '\0'));
    // The mark alone, then a size far past the end (and one that wraps an index), with no checksum to save it.
    const std::string mark = whole.substr(0, whole.find('\n') + 1);
    EXPECT_FALSE(journal::parse(mark));
    EXPECT_FALSE(journal::parse(mark + std::string(8, '\xff')));
    EXPECT_FALSE(journal::parse(mark + std::string("\x10\0\0\0\0\0\0\0", 8) + "short"));
    EXPECT_FALSE(journal::parse("another program's file, of the same length as a journal of ours"));
}

// What a write cut off part-way can leave, and what it cannot: only those are put back, so that a file someone
// else wrote since is never turned back.
TEST(Journal, AMixIsEachByteOldOrNewWithinTheirLengths) {
    const std::string oldBytes = "AAAAAA", newBytes = "BBBB", longer = "BBBBBBBB";
    const struct {
        std::string now, from, to;
        bool mix;
    } cases[] = {
        {"BBAAAA", oldBytes, newBytes, true},   // the new bytes part-way over the old
        {"BBBBAA", oldBytes, newBytes, true},   // written, not yet cut to the new length
        {"BBBBA", oldBytes, newBytes, true},    // cut part-way
        {"ABAB", oldBytes, newBytes, true},     // blocks written out of order
        {"BBB", oldBytes, newBytes, false},     // shorter than either
        {"AAAAAAA", oldBytes, newBytes, false}, // longer than either
        {"BBCAAA", oldBytes, newBytes, false},  // a byte neither had: another program's
        {"BBBBBB\0\0", oldBytes, longer, true}, // grown, the new end not on the disk yet
        {"AAAAAA\0B", oldBytes, longer, true},
        {"AAAA\0AB", oldBytes, longer, false},  // a zero where the old file had a byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(journal::isMix(c.now, c.from, c.to), c.mix) << c.now << " from " << c.from << " to " << c.to;
}

struct Cut {};

// A write in place cut off just before each of its file calls in turn (as a kill would stop it there: nothing
// after runs, nothing is cleaned up), for both a file that shrinks and one that grows. The next open of the file
// for a command finds it holding exactly its old bytes or exactly its new ones, and no journal is left.
TEST(Journal, AWriteCutBeforeAnyOfItsCallsIsPutBackByTheNextOpen) {
    // A file that shrinks holds a mix between its write and its cut to the new length; one that grows, written in
    // one call, never does here.
    const struct {
        const char* what;
        std::string oldBytes, newBytes;
        bool leavesAMix;
    } sizes[] = {{"shrinks", std::string(5000, 'o'), std::string(3000, 'n'), true},
                 {"grows", std::string(3000, 'o'), std::string(5000, 'n'), false}};
    for (const auto& size : sizes) {
        int cuts = 0, mixesPutBack = 0;
        for (const FileCall call : {FileCall::Open, FileCall::Create, FileCall::Read, FileCall::Write, FileCall::Truncate,
                                    FileCall::Sync, FileCall::Close, FileCall::Remove, FileCall::Look}) {
            for (int skip = 0;; ++skip) {
                SCOPED_TRACE(std::string(size.what) + ", call " + std::to_string(static_cast<int>(call)) + " after " + std::to_string(skip));
                TempDir dir;
                const fs::path file = dir / "DK4_save.dat";
                testsupport::touch(file, size.oldBytes);
                bool fired = false;
                files::faults::beforeCall(call, [&] {
                    fired = true;
                    throw Cut{};
                }, skip);
                bool done = false;
                try {
                    files::OpenStatus status;
                    files::File opened = files::File::openForUpdate(utf8Path(file), status);
                    done = files::rewriteInPlace(utf8Path(file), opened, size.newBytes) == files::InPlaceStatus::Done;
                    done = opened.close() && done;
                } catch (const Cut&) {
                }
                files::faults::clear();
                if (!fired) {
                    EXPECT_TRUE(done);
                    EXPECT_EQ(contents(file), size.newBytes);
                    break;
                }
                ++cuts;
                const std::string left = contents(file);
                files::OpenStatus status;
                EXPECT_TRUE(files::openForCommand(utf8Path(file), files::Access::Read, status).isOpen());
                const std::string after = contents(file);
                EXPECT_TRUE(after == size.oldBytes || after == size.newBytes);
                if (left != size.oldBytes && left != size.newBytes) {
                    ++mixesPutBack;
                    EXPECT_EQ(after, size.oldBytes) << "a mix is put back to the old bytes";
                }
                EXPECT_EQ(testsupport::entriesIn(dir.path()), 1u) << "the journal is gone";
            }
        }
        EXPECT_GT(cuts, 10) << size.what;
        EXPECT_EQ(mixesPutBack > 0, size.leavesAMix) << size.what;
    }
}

// What lies beside a file under a journal's name is acted on only as far as it is a whole journal of that file.
TEST(Journal, OnlyAWholeJournalOfTheFileItselfPutsAnythingBack) {
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    const std::string mix = newBytes + oldBytes.substr(newBytes.size());
    const struct {
        const char* what;
        std::string journalFor;  // the file the journal names, in the test's folder
        std::string cutTo;       // the journal's bytes, cut to this many ("" for whole)
        std::string fileHolds, fileAfter;
        bool journalStays;
    } cases[] = {
        {"this file's, the file a mix", "DK4_save.dat", "", mix, oldBytes, false},
        {"this file's, the file written since", "DK4_save.dat", "", "the game's own save", "the game's own save", false},
        {"cut short by a kill", "DK4_save.dat", "40", mix, mix, false},
        {"another file's", "other.dat", "", mix, mix, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "DK4_save.dat";
        testsupport::touch(file, c.fileHolds);
        std::string text = journal::text({utf8Path(dir / c.journalFor), oldBytes, newBytes});
        if (!c.cutTo.empty()) text.resize(std::stoul(c.cutTo));
        // Beside the file it names: for another file, under that file's journal name.
        const fs::path journalFile = testsupport::fsPath(journal::besidePath(utf8Path(dir / c.journalFor)));
        testsupport::touch(journalFile, text);
        files::OpenStatus status;
        EXPECT_TRUE(files::openForCommand(utf8Path(file), files::Access::Read, status).isOpen());
        EXPECT_EQ(contents(file), c.fileAfter);
        EXPECT_EQ(fs::exists(journalFile), c.journalStays);
    }
}

// A journal written through a name in another letter case is this file's only where that name reaches it (the
// file system ignores case); where it tells case apart, the two names are two files, each with its own journal.
TEST(Journal, ANameInAnotherCaseIsTheSameFileOnlyWhereTheDiskSaysSo) {
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    const std::string mix = newBytes + oldBytes.substr(newBytes.size());
    TempDir dir;
    const fs::path upper = dir / "DK4_save.dat", lower = dir / "dk4_save.dat";
    testsupport::touch(upper, mix);
    const bool ignoresCase = fs::exists(lower);
    if (!ignoresCase) {
        testsupport::touch(upper, newBytes);
        testsupport::touch(lower, mix);
    }
    const fs::path lowerJournal = testsupport::fsPath(journal::besidePath(utf8Path(lower)));
    testsupport::touch(lowerJournal, journal::text({utf8Path(lower), oldBytes, newBytes}));
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(utf8Path(upper), files::Access::Read, status).isOpen());
    EXPECT_EQ(contents(upper), ignoresCase ? oldBytes : newBytes);
    EXPECT_EQ(fs::exists(lowerJournal), !ignoresCase);
    if (ignoresCase) return;
    EXPECT_EQ(contents(lower), mix) << "the other file's journal is its own";
    EXPECT_TRUE(files::openForCommand(utf8Path(lower), files::Access::Read, status).isOpen());
    EXPECT_EQ(contents(lower), oldBytes);
    EXPECT_FALSE(fs::exists(lowerJournal));
}

// Another copy of the program looks at the file while this one drops a journal cut short that it found there, and
// starts a write of its own, killed half way. The journal it writes meanwhile must survive the drop: it is all
// that tells what the file held.
TEST(Journal, ADroppedJournalNeverTakesAnotherCopysNewOneWithIt) {
    const std::string oldBytes(5000, 'o'), newBytes(3000, 'n');
    TempDir dir;
    const fs::path file = dir / "DK4_save.dat";
    testsupport::touch(file, oldBytes);
    const fs::path journalFile = testsupport::fsPath(journal::besidePath(utf8Path(file)));
    testsupport::touch(journalFile, journal::text({utf8Path(file), oldBytes, newBytes}).substr(0, 30));
    files::faults::beforeCall(FileCall::Remove, [&] {
        // The other copy, killed just before it cuts the file to its new length: new bytes over the old.
        files::faults::beforeCall(FileCall::Truncate, [] { throw Cut{}; });
        try {
            files::OpenStatus status;
            files::File opened = files::File::openForUpdate(utf8Path(file), status);
            static_cast<void>(files::rewriteInPlace(utf8Path(file), opened, newBytes));
        } catch (const Cut&) {
        }
    });
    files::OpenStatus status;
    static_cast<void>(files::openForCommand(utf8Path(file), files::Access::Read, status));
    files::faults::clear();
    EXPECT_TRUE(files::openForCommand(utf8Path(file), files::Access::Read, status).isOpen());
    const std::string after = contents(file);
    EXPECT_TRUE(after == oldBytes || after == newBytes) << "a mix of " << after.size() << " bytes, its journal gone";
}

// Another copy that has just made a journal and not yet written its head holds it: a look waits for it only when
// the journal's name ties it to the file looked at. A journal of some other file keeps no look waiting.
TEST(Journal, AJournalWithoutItsHeadYetHoldsOffOnlyItsOwnFile) {
    TempDir dir;
    const fs::path file = dir / "DK4_save.dat";
    testsupport::touch(file, "the save, whole");
    const std::string state = files::stateFolderForUse();
    ASSERT_FALSE(state.empty());
    const auto id = files::fileIdOf(utf8Path(file));
    ASSERT_TRUE(id);
    const struct {
        const char* what;
        std::string journal;
        bool waits;
    } cases[] = {
        {"another file's, in the state folder", journal::inStateFolderPath(files::FileId{id->device, id->index + 1}), false},
        {"another file's, beside", journal::besidePath(utf8Path(dir / "other.dat")), false},
        {"this file's, in the state folder", journal::inStateFolderPath(*id), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::touch(testsupport::fsPath(c.journal), journal::text({utf8Path(file), "old", "new"}).substr(0, 10));
        files::OpenStatus status;
        files::File writer = files::File::openForReading(c.journal, status);
        ASSERT_EQ(writer.tryLock(), files::File::Lock::Taken);
        const auto start = std::chrono::steady_clock::now();
        const bool opened = files::openForCommand(utf8Path(file), files::Access::Read, status).isOpen();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(opened, !c.waits);
        EXPECT_EQ(status, c.waits ? files::OpenStatus::InUse : files::OpenStatus::Ok);
        if (!c.waits) {
            EXPECT_LT(took, std::chrono::seconds(1));
        }
        fs::remove(testsupport::fsPath(c.journal));
    }
}

// A look that fails while finding journals (listing a folder, looking at a file in it, opening one) is no answer:
// the command fails with its message, and the file is left as it is with its journal, or it is put back. Never is
// a half-written file opened as if no journal lay beside it or in the state folder.
TEST(Journal, ALookThatFailsWhileFindingJournalsIsNoAnswer) {
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    const std::string mix = newBytes + oldBytes.substr(newBytes.size());
    TempDir dir;
    for (const bool inStateFolder : {false, true}) {
        for (const FileCall call : {FileCall::Look, FileCall::Open, FileCall::Read}) {
            for (const int error : {testsupport::kBrokenDisk, testsupport::kAccessDenied}) {
                for (int skip = 0;; ++skip) {
                    SCOPED_TRACE(std::string(inStateFolder ? "in the state folder" : "beside") + ", call " +
                                 std::to_string(static_cast<int>(call)) + ", error " + std::to_string(error) + " after " + std::to_string(skip));
                    const fs::path folder = dir / "game", file = folder / "DK4_save.dat";
                    fs::remove_all(folder);
                    testsupport::touch(file, mix);
                    const std::string journalPath = inStateFolder ? journal::inStateFolderPath(utf8Path(file)) : journal::besidePath(utf8Path(file));
                    testsupport::touch(testsupport::fsPath(journalPath), journal::text({utf8Path(file), oldBytes, newBytes}));
                    files::faults::failCall(call, error, skip);
                    files::OpenStatus status;
                    const bool opened = files::openForCommand(utf8Path(file), files::Access::Read, status).isOpen();
                    const bool reached = !files::faults::pending();
                    files::faults::clear();
                    if (opened) {
                        EXPECT_EQ(contents(file), oldBytes);
                    } else {
                        EXPECT_TRUE(reached);
                        EXPECT_TRUE(contents(file) == mix || contents(file) == oldBytes);
                        EXPECT_TRUE(contents(file) == oldBytes || fs::exists(testsupport::fsPath(journalPath))) << "the mix keeps its journal";
                    }
                    if (!reached) break;
                }
            }
        }
    }
}

// A file with other names (hard links, here in two folders) is rewritten in place. While the write is going on
// (just before the cut to the new, shorter length: the file holds a mix), a look through any of its names waits
// for it and then says the file is in use, reading nothing; after a kill there, a look through the other name
// finds the journal and puts the old bytes back.
TEST(Journal, AFileWithOtherNamesIsSeenWholeThroughEachOfThem) {
    TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    const std::string writer = utf8Path(dir / "a" / "DK4_save.dat"), other = utf8Path(dir / "b" / "DK4_save2.dat");
    const std::string oldBytes(5000, 'o'), newBytes(3000, 'n');
    const struct {
        const char* what;
        std::string lookedThrough;
        bool killed;
    } cases[] = {{"a look through the writing name", writer, false},
                 {"a look through the other name", other, false},
                 {"a look through the other name after a kill", other, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::touch(dir / "a" / "DK4_save.dat", oldBytes);
        fs::remove(dir / "b" / "DK4_save2.dat");
        fs::create_hard_link(dir / "a" / "DK4_save.dat", dir / "b" / "DK4_save2.dat");
        std::optional<files::OpenStatus> seen;
        files::faults::beforeCall(FileCall::Truncate, [&] {
            if (c.killed) throw Cut{};
            files::OpenStatus status;
            const files::File looked = files::openForCommand(c.lookedThrough, files::Access::Read, status);
            seen = status;
        });
        files::WholeStatus written = files::WholeStatus::Failed;
        try {
            written = files::writeWhole(writer, newBytes, {});
        } catch (const Cut&) {
        }
        files::faults::clear();
        if (!c.killed) {
            EXPECT_EQ(seen, files::OpenStatus::InUse);
            EXPECT_EQ(written, files::WholeStatus::Done);
            EXPECT_EQ(contents(dir / "b" / "DK4_save2.dat"), newBytes);
            continue;
        }
        files::OpenStatus status;
        EXPECT_TRUE(files::openForCommand(c.lookedThrough, files::Access::Read, status).isOpen());
        EXPECT_EQ(contents(dir / "b" / "DK4_save2.dat"), oldBytes);
    }
    EXPECT_EQ(testsupport::entriesIn(dir / "a"), 1u) << "no journal is left";
}

// A name linked to the file after a kill cut its write in place off (before the next start) finds the journal,
// wherever the name lies, and the old bytes are put back before anything is read through it.
TEST(Journal, ANameLinkedAfterAKillFindsTheJournal) {
    TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    const std::string oldBytes(5000, 'o');
    testsupport::touch(dir / "a" / "DK4_save.dat", oldBytes);
    files::faults::beforeCall(FileCall::Truncate, [] { throw Cut{}; });
    try {
        files::OpenStatus status;
        files::File opened = files::File::openForUpdate(utf8Path(dir / "a" / "DK4_save.dat"), status);
        (void)files::rewriteInPlace(utf8Path(dir / "a" / "DK4_save.dat"), opened, std::string(3000, 'n'));
    } catch (const Cut&) {
    }
    files::faults::clear();
    ASSERT_NE(contents(dir / "a" / "DK4_save.dat"), oldBytes) << "cut off half-written";
    fs::create_hard_link(dir / "a" / "DK4_save.dat", dir / "b" / "DK4_save2.dat");
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(utf8Path(dir / "b" / "DK4_save2.dat"), files::Access::Read, status).isOpen());
    EXPECT_TRUE(contents(dir / "b" / "DK4_save2.dat") == oldBytes) << "the old bytes put back";
}

// A journal names its file by an absolute path, whatever path the write went through: a later run may look from
// another folder.
TEST(Journal, AJournalNamesItsFileByAnAbsolutePath) {
    TempDir dir;
    testsupport::touch(dir / "DK4_save.dat", std::string(5000, 'o'));
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    files::faults::beforeCall(FileCall::Truncate, [] { throw Cut{}; });
    try {
        files::OpenStatus status;
        files::File opened = files::File::openForUpdate("DK4_save.dat", status);
        (void)files::rewriteInPlace("DK4_save.dat", opened, std::string(3000, 'n'));
    } catch (const Cut&) {
    }
    files::faults::clear();
    fs::current_path(before);
    const auto id = files::fileIdOf(utf8Path(dir / "DK4_save.dat"));
    ASSERT_TRUE(id);
    const auto entry = journal::parse(contents(testsupport::fsPath(journal::inStateFolderPath(*id))));
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(files::isAbsolutePath(entry->path)) << entry->path;
    EXPECT_EQ(fs::path(testsupport::fsPath(entry->path)).filename(), "DK4_save.dat");
    fs::remove(testsupport::fsPath(journal::inStateFolderPath(*id)));  // the state folder outlives the test's folder
}

}  // namespace
