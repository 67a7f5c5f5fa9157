// Runs one of the window's commands on the files, without the window, for the crash test (scripts/crash-test):
// each command runs the same library function the window's handler runs, with the answers to its questions
// given on the command line. Exits 0 when the command did what was asked, 1 when it reported a failure.
//
//   crash_driver backup  SAVE yes|no          the backup, replacing an existing one when the answer is yes
//   crash_driver restore SAVE keep|delete [in-place]
//                                             the restore, answering yes and then keep or delete the backup
//                                             (in-place: the folder takes no new file, so the save file is
//                                             written in place)
//   crash_driver modify  SAVE [next-year]     a load, then a modify that ticks every car, year 10 (next-year: the
//                                             loaded year and one), Super SS on
//   crash_driver look    FILE                 what the next start does first with the file (crash_driver_settings:
//                                             the settings read), which puts back a write in place half done
//   crash_driver forge-journal FILE FROM      a journal beside FILE, well formed, that would have the next look put
//                                             FROM's bytes into FILE: what another user may leave in a folder
//                                             everyone may write in (the sweep gives it to that user)
//   crash_driver_settings settings INI SAVE [in-place]
//                                             the settings write at close (in-place: the folder takes no file)
// The settings write needs Qt; the other commands are built without it, so that each of the sweep's many runs
// starts quickly. With MIZU_PLANTED_FAULT=N in the environment, the file layer's fault seam plants fault N for the
// whole run (see files/faults.h), for the sweep to prove that it catches it.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "backup/backup.h"
#include "files/faults.h"
#include "files/files.h"
#include "files/journal.h"
#include "save/reader.h"
#include "save/writer.h"

#ifdef MIZU_DRIVER_SETTINGS
#include <QFile>
#include <QPoint>

#include "settings/profile_file.h"
#include "settings/settings.h"
#endif

namespace {

// A call the crash test finds in the system-call trace: what comes after it is the command, what comes before
// it is the program's start.
void markCommandStart() { ::syscall(SYS_getppid); }

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s backup SAVE yes|no | restore SAVE keep|delete [in-place] | modify SAVE [next-year] | look FILE | settings INI SAVE [in-place]\n", self);
    return 2;
}

int report(const char* outcome, bool done) {
    std::printf("%s\n", outcome);
    return done ? 0 : 1;
}

int backUp(const std::string& save, bool replace) {
    markCommandStart();
    switch (backup::backUpCommand(save, backup::backupPathFor(save), [&] { return replace; })) {
    case backup::BackupOutcome::Done: return report("done", true);
    case backup::BackupOutcome::NoSaveFile: return report("no save file", false);
    case backup::BackupOutcome::NotASaveFile: return report("not a save file", false);
    case backup::BackupOutcome::Cancelled: return report("cancelled", false);
    case backup::BackupOutcome::Stopped: return report("stopped", false);
    case backup::BackupOutcome::Held: return report("held by another program", false);
    case backup::BackupOutcome::Failed: return report("failed", false);
    }
    return 1;
}

int restore(const std::string& save, bool deleteBackup, bool inPlace) {
    markCommandStart();
    // As the settings write below: a folder that refuses the temporary copy sends the restore into the file.
    if (inPlace) files::faults::failCall(files::FileCall::Create, EACCES);
    const auto yes = [] { return true; };
    switch (backup::restoreCommand(save, backup::backupPathFor(save), yes, [&] { return deleteBackup; })) {
    case backup::RestoreOutcome::Done: return report("done", true);
    case backup::RestoreOutcome::DoneBackupKept: return report("done, backup kept", false);
    case backup::RestoreOutcome::NoBackup: return report("no backup", false);
    case backup::RestoreOutcome::NotAgreed: return report("not agreed", false);
    case backup::RestoreOutcome::NotASaveFile: return report("not a save file", false);
    case backup::RestoreOutcome::Failed: return report("failed", false);
    case backup::RestoreOutcome::Held: return report("held by another program", false);
    case backup::RestoreOutcome::Unverified: return report("unverified", false);
    }
    return 1;
}

int modify(const std::string& save, bool nextYear) {
    markCommandStart();
    const save::ReadResult loaded = save::readSave(save);
    if (loaded.status != save::ReadStatus::Ok) return report("cannot load", false);
    save::Choices choices;
    choices.carTicks.fill(true);
    choices.superSs = true;
    // Two copies that each count a year on from what they loaded leave the sum of both only where neither was lost.
    choices.year = nextYear ? loaded.values.year + 1 : 10;
    switch (save::modifyCommand(save, &loaded.snapshot, choices, [] { return true; }).outcome) {
    case save::ModifyOutcome::Done: return report("done", true);
    case save::ModifyOutcome::NoSaveFile: return report("no save file", false);
    case save::ModifyOutcome::NotWritable: return report("cannot write", false);
    case save::ModifyOutcome::Held: return report("held by another program", false);
    case save::ModifyOutcome::NotASaveFile: return report("not a save file", false);
    case save::ModifyOutcome::LoadFirst: return report("load first", false);
    case save::ModifyOutcome::NotAgreed: return report("not agreed", false);
    case save::ModifyOutcome::Changed: return report("changed since the load", false);
    case save::ModifyOutcome::Failed: return report("failed", false);
    }
    return 1;
}

#ifdef MIZU_DRIVER_SETTINGS
int writeSettings(const QString& ini, const QString& save, bool inPlace) {
    markCommandStart();
    // A folder that takes no new file, as the fault seam makes one: the write goes into the file itself.
    if (inPlace) files::faults::failCall(files::FileCall::Create, EACCES);
    const bool done = settings::writeAtClose(ini, QPoint(120, 80), save, std::nullopt);
    return report(done ? "done" : "failed", done);
}
#endif

// What the program's next start does first with the file a command writes: the settings read, or the load of
// the save file. Either puts back what a write in place that was stopped left half done.
int look(const std::string& path) {
#ifdef MIZU_DRIVER_SETTINGS
    (void)settings::ProfileFile(QFile::decodeName(path.c_str())).readRaw(settings::kWindowSection, settings::kXKey);
#else
    (void)save::readSave(path);
#endif
    return report("looked", true);
}

// A journal of a write "from FROM's bytes to FILE's bytes but its first", which FILE as it is would be a mix of.
int forgeJournal(const std::string& path, const std::string& from) {
    const auto read = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    files::journal::Entry entry{path, read(from), read(path)};
    if (entry.oldBytes.empty() || entry.newBytes.empty()) return report("nothing to forge from", false);
    entry.oldBytes[0] = entry.newBytes[0];
    entry.newBytes[0] = static_cast<char>(~entry.newBytes[0]);
    std::ofstream(files::journal::besidePath(path), std::ios::binary) << files::journal::text(entry);
    return report("forged", true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    if (const char* planted = std::getenv("MIZU_PLANTED_FAULT"); planted != nullptr && *planted != '\0')
        files::faults::plant(static_cast<files::faults::Planted>(std::atoi(planted)));
    const std::string command = argv[1];
    if (command == "backup" && argc == 4) return backUp(argv[2], std::strcmp(argv[3], "yes") == 0);
    if (command == "restore" && (argc == 4 || argc == 5))
        return restore(argv[2], std::strcmp(argv[3], "delete") == 0, argc == 5 && std::strcmp(argv[4], "in-place") == 0);
    if (command == "modify" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "next-year") == 0)))
        return modify(argv[2], argc == 4);
    if (command == "look" && argc == 3) return look(argv[2]);
    if (command == "forge-journal" && argc == 4) return forgeJournal(argv[2], argv[3]);
#ifdef MIZU_DRIVER_SETTINGS
    if (command == "settings" && (argc == 4 || argc == 5))
        return writeSettings(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), argc == 5 && std::strcmp(argv[4], "in-place") == 0);
#endif
    return usage(argv[0]);
}
