// What each command of the window does. The controls they work with are built in main_window_layout.cpp.
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QUrl>

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/path_label.h"
#include "app/save_watch.h"
#include "app/texts.h"
#include "app/year_arrows.h"
#include "backup/backup.h"
#include "files/files.h"
#include "files/native_path.h"
#include "finder/save_search.h"
#include "save/reader.h"
#include "save/records_text.h"
#include "save/view.h"
#include "save/writer.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace app {
namespace {
using files::nativePath;

// Wayland lets no program place its windows; the stored place is then kept for the next X11 or Windows run.
bool windowsArePlaceable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QStringList foldersOf(const QStringList& files) {
    QStringList folders;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

}  // namespace

// The suffix joins the save's own path as the file layer takes it, so that a save path naming no file here (a
// lone surrogate) gives a backup path naming none either, never the file another conversion of the same text
// would name.
std::string backupPathOf(const QString& savePath) { return backup::backupPathFor(nativePath(savePath)); }

QLabel* MainWindow::label(const QString& name) const { return findChild<QLabel*>(name); }

QCheckBox* MainWindow::checkBox(const QString& name) const { return findChild<QCheckBox*>(name); }

QLabel* MainWindow::pathLabel() const { return pathLabel_; }

// ---- start and close ----

void MainWindow::startFromSettings() {
    const settings::AtStart start = settings::readAtStart(settings::settingsPath());
    if (windowsArePlaceable()) move(start.place);
    storedPath_ = start.stored;
    const QString remembered = start.savePath;
    setSavePath(remembered);
    if (!startFile_.isEmpty()) {
        // A path on the command line that names nothing (a slip of the keys) is said as any missing save file,
        // and the remembered save file stays: shown, and kept in the settings at the close. It is said once,
        // also where the remembered one is gone too.
        if (files::pathKind(nativePath(startFile_)) == files::PathKind::Missing) {
            Dialogs::showMessage(this, text::kFileMissing);
            if (files::pathKind(nativePath(remembered)) == files::PathKind::Missing) return;
        } else {
            openDialogFileName_ = startFile_;
            setSavePath(startFile_);
        }
    }
    load();
}

void MainWindow::writeSettings() {
    const QString path = settings::settingsPathToWrite();
    const auto place = windowsArePlaceable() ? std::optional<QPoint>(pos()) : std::nullopt;
    if (!settings::writeAtClose(path, place, openSave_.path, storedPath_))
        throw Error(text::kSettingsNotWritable.arg(QDir::toNativeSeparators(path)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close that could not keep the settings is dropped once, so the player can mend the folder and close
    // again; the second time the player has been told twice, and the window closes all the same (a window
    // that can never close blocks a desktop's logout).
    if (guarded(this, [&] { writeSettings(); }) || closeRefusedOnce_) {
        event->accept();
        return;
    }
    closeRefusedOnce_ = true;
    event->ignore();
}

void MainWindow::openAddress() { QDesktopServices::openUrl(QUrl(text::kMakerAddress)); }

// ---- choosing and loading the save file ----

void MainWindow::setSavePath(const QString& path) {
    openSave_.path = path;
    setCaption(pathLabel_, path);
}

// The path line keeps the path the player chose; where the file read and written through it is another (on
// Windows, the game's copy in the VirtualStore), its tooltip says which.
void MainWindow::noteSeenFile() {
    const std::string path = nativePath(openSave_.path);
    const auto seen = openSave_.path.isEmpty() ? std::nullopt : files::seenPath(path, files::Use::Read);
    pathLabel_->setNote(seen && *seen != path ? text::kVirtualStoreCopy.arg(files::fromNativePath(*seen)) : QString());
}

void MainWindow::chooseSaveFile() {
    const QString folder = QFileInfo(openSave_.path).absolutePath();
    // Save files found in Wine prefixes: their folders in the side bar, and the first one to start at while
    // the save path names no file. Never waited for: before the search ends there are none. Only the few most
    // recently written are offered (a prefix linked to the whole disk finds thousands), and only those few are
    // looked at again here, so the dialog opens at once whatever the search found.
    const QStringList all = saveSearch_ ? saveSearch_->found() : QStringList();
    QStringList found;
    for (qsizetype i = 0; i < all.size() && i < 2 * kSavesOffered && found.size() < kSavesOffered; ++i)
        if (QFileInfo(all[i]).isFile()) found.append(all[i]);
    const bool noFile = !QFileInfo(openSave_.path).isFile();
    const auto chosen = Dialogs::openSaveFile(this, noFile && !found.isEmpty() ? found.first() : openDialogFileName_,
                                              QFileInfo::exists(folder) ? folder : QString(), foldersOf(found));
    if (!chosen) return;
    loadFile(*chosen);
}

void MainWindow::loadFile(const QString& path) {
    // A zero byte in a path (a dropped address ending in "%00") names no file: the system would read the path
    // only up to it, and the save file's own name would stand for its backup.
    if (path.contains(QChar(u'\0'))) {
        Dialogs::showMessage(this, text::kFileMissing);
        return;
    }
    // Qt names files with '/' everywhere; a Windows player reads and keeps a path with its own separators.
    const QString shown = QDir::toNativeSeparators(path);
    openDialogFileName_ = shown;
    setSavePath(shown);
    load();
}

void MainWindow::load() {
    noteSeenFile();
    const QString path = openSave_.path;
    const auto result = save::readSave(nativePath(path));
    if (result.status != save::ReadStatus::Ok) loadFailed(path, result.status);
    switch (result.status) {
    case save::ReadStatus::Missing: Dialogs::showMessage(this, text::kFileMissing); return;
    case save::ReadStatus::CannotOpen: Dialogs::showMessage(this, text::kFileCannotOpen); return;
    case save::ReadStatus::Held: Dialogs::showMessage(this, text::kFileHeldLoad); return;
    case save::ReadStatus::TooShort:
    case save::ReadStatus::TooLarge: Dialogs::showMessage(this, text::kNotASaveFile); return;
    case save::ReadStatus::Ok: break;
    }
    openSave_.written.reset();  // the player's own load: what the last modify wrote is no longer looked for
    showRead(path, result);
}

void MainWindow::showRead(const QString& path, const save::ReadResult& result) {
    showView(save::showSave(result.values));
    rememberLoaded({path, result.snapshot, choicesShown()});
}

void MainWindow::showView(save::SaveView view) {
    for (std::size_t i = 0; i < carBoxes_.size(); ++i) carBoxes_[i]->setChecked(view.carTicks[i]);
    yearArrows_->setValue(view.year);
    superSsBox_->setChecked(view.superSs);
    for (std::size_t i = 0; i < recordLabels_.size(); ++i) setCaption(recordLabels_[i], qs(view.recordCaptions[i]));
    for (std::size_t c = 0; c < bestLabels_.size(); ++c) setCaption(bestLabels_[c], qs(view.bestCaptions[c]));
    setCaption(totalLabel_, qs(view.totalCaption));
    shownView_ = std::move(view);
}

// ---- the game saving beside the program ----

SaveWatch& MainWindow::saveWatch() {
    if (!watch_) {
        watch_ = new SaveWatch(this);
        connect(watch_, &SaveWatch::lookNow, this, [this] { guarded(this, [&] { lookAtSave(); }); });
    }
    return *watch_;
}

void MainWindow::rememberLoaded(OpenSave::Loaded loaded) {
    if (!openSave_.loadedFrom(loaded.path)) openSave_.written.reset();
    openSave_.loaded = std::move(loaded);
    if (saveWatch().path() != openSave_.loaded->path) saveWatch().watch(openSave_.loaded->path);
}

void MainWindow::loadFailed(const QString& path, save::ReadStatus status) {
    // The file the window shows, gone for a moment or half-written (the game replacing it), stays watched: the
    // window shows it again once it is whole.
    const bool held = status == save::ReadStatus::Held;
    if (!held && !openSave_.loadedFrom(path)) {
        if (watch_) watch_->watch(QString());
        return;
    }
    if (saveWatch().path() != path) saveWatch().watch(path);
    if (held) saveWatch().lookAgainSoon();
}

save::Choices MainWindow::choicesShown() const {
    save::Choices choices;
    for (std::size_t i = 0; i < carBoxes_.size(); ++i) choices.carTicks[i] = carBoxes_[i]->isChecked();
    choices.superSs = superSsBox_->isChecked();
    choices.year = yearArrows_->value();
    return choices;
}

void MainWindow::lookAtSave() {
    const QString path = watch_ ? watch_->path() : QString();
    if (path.isEmpty() || path != openSave_.path) return;
    // Never while a box is open: what it asks or says stays true of the window. Looked at once it has gone.
    if (QApplication::activeModalWidget()) {
        watch_->lookAgainSoon();
        return;
    }
    const save::ReadResult read = save::readSave(nativePath(path));
    if (read.status == save::ReadStatus::Held) {
        watch_->lookAgainSoon();  // the game writing it right now, or keeping it to itself: until it lets go
        return;
    }
    // Half-written, or gone for a moment while the game puts a new file in its place: the next change brings it.
    // Nothing is said: a game saves every few seconds.
    if (read.status != save::ReadStatus::Ok) return;
    noteSeenFile();  // the game's first save under a folder it may not write makes its copy
    const std::optional<OpenSave::Loaded>& loaded = openSave_.loaded;
    const std::optional<save::ChoiceArea>& written = openSave_.written;
    const bool shown = openSave_.loadedFrom(path);
    const bool unchanged = shown && read.snapshot.id == loaded->snapshot.id && read.snapshot.whole == loaded->snapshot.whole;
    const bool wroteOver = shown && written && !save::sameChoices(read.values.choiceArea, *written);
    // A game that saved the choices as written has taken the modify in: what it changes of them later is its own.
    if (wroteOver || (!unchanged && written)) openSave_.written.reset();
    // Choices the player made and has not written stay; a modify then finds the file changed, as it would
    // without the watch.
    if (!unchanged && (!shown || choicesShown() == loaded->shown)) showRead(path, read);
    if (wroteOver) Dialogs::showMessage(this, text::kGameWroteOver);
}

// ---- writing the choices ----

void MainWindow::modify() {
    yearArrows_->showValue();
    const QString path = openSave_.path;
    const save::Choices choices = choicesShown();
    const save::Snapshot* loaded = openSave_.loadedFrom(path) ? &openSave_.loaded->snapshot : nullptr;
    const auto agreed = [this] { return Dialogs::confirm(this, text::kModifyQuestion); };
    const save::ModifyResult result = save::modifyCommand(nativePath(path), loaded, choices, agreed);
    switch (result.outcome) {
    case save::ModifyOutcome::Done:
        openSave_.loaded->snapshot = result.written;
        noteSeenFile();  // the write may have made the game's copy
        openSave_.loaded->shown = choices;
        openSave_.written = result.written.choiceArea();
        Dialogs::showMessage(this, text::kModifyDone);
        // A game still running saves its own choices over these whenever it next saves, seconds or an hour
        // later: the watch on the loaded file tells the player then (lookAtSave).
        return;
    case save::ModifyOutcome::NoSaveFile: Dialogs::showMessage(this, text::kFileMissing); return;
    case save::ModifyOutcome::NotWritable: Dialogs::showMessage(this, text::kFileNotWritable); return;
    case save::ModifyOutcome::Held: Dialogs::showMessage(this, text::kFileHeld); return;
    case save::ModifyOutcome::NotASaveFile: Dialogs::showMessage(this, text::kNotASaveFile); return;
    case save::ModifyOutcome::LoadFirst: Dialogs::showMessage(this, text::kLoadFirst); return;
    case save::ModifyOutcome::NotAgreed: return;
    case save::ModifyOutcome::Changed:
        // The game saved (or the file was replaced) while the question stood: show what is there now.
        Dialogs::showMessage(this, text::kChangedSinceLoad);
        load();
        return;
    case save::ModifyOutcome::Failed: Dialogs::showMessage(this, text::kModifyFailed); return;
    }
}

// ---- backup and restore ----

void MainWindow::backUp() {
    const QString path = openSave_.path;
    const std::string source = nativePath(path);
    const std::string target = backupPathOf(path);
    const auto replaceAgreed = [this] { return Dialogs::confirm(this, text::kBackupOverwriteQuestion); };
    switch (backup::backUpCommand(source, target, replaceAgreed)) {
    case backup::BackupOutcome::NoSaveFile: Dialogs::showMessage(this, text::kChooseSaveFile); return;
    case backup::BackupOutcome::Done: Dialogs::showMessage(this, text::kBackupDone); return;
    case backup::BackupOutcome::NotASaveFile: Dialogs::showMessage(this, text::kNotASaveFile); return;
    case backup::BackupOutcome::Cancelled:
    case backup::BackupOutcome::Stopped: Dialogs::showMessage(this, text::kBackupCancelled); return;
    case backup::BackupOutcome::Held: Dialogs::showMessage(this, text::kFileHeld); return;
    case backup::BackupOutcome::Failed: Dialogs::showMessage(this, text::kBackupFailed); return;
    }
}

void MainWindow::restore() {
    const QString path = openSave_.path;
    const std::string target = nativePath(path);
    const std::string source = backupPathOf(path);
    const auto restoreAgreed = [this] { return Dialogs::confirm(this, text::kRestoreQuestion); };
    const auto deleteAgreed = [this] { return Dialogs::confirm(this, text::kRestoreDeleteQuestion); };
    const backup::RestoreOutcome outcome = backup::restoreCommand(target, source, restoreAgreed, deleteAgreed);
    switch (outcome) {
    case backup::RestoreOutcome::NoBackup: Dialogs::showMessage(this, text::kBackupMissing); return;
    case backup::RestoreOutcome::NotAgreed: return;
    case backup::RestoreOutcome::Done:
    case backup::RestoreOutcome::DoneBackupKept:
        openSave_.written.reset();  // the choices a modify wrote are gone by the player's own wish, not the game's
        Dialogs::showMessage(this, outcome == backup::RestoreOutcome::Done ? text::kRestoreDone : text::kRestoreDoneBackupKept);
        // The figures on screen and what a modify expects to find are the file's before the restore: shown as
        // the file is now.
        if (openSave_.loadedFrom(path)) load();
        else noteSeenFile();
        return;
    case backup::RestoreOutcome::NotASaveFile: Dialogs::showMessage(this, text::kNotASaveFile); return;
    case backup::RestoreOutcome::Failed: Dialogs::showMessage(this, text::kRestoreFailed); return;
    case backup::RestoreOutcome::Held: Dialogs::showMessage(this, text::kFileHeld); return;
    case backup::RestoreOutcome::Unverified: Dialogs::showMessage(this, text::kRestoreUnverified); return;
    }
}

// ---- the clipboard ----

void MainWindow::copyRecords() {
    QGuiApplication::clipboard()->setText(qs(save::recordsCopyText(shownView_)));
}

}  // namespace app
