// What each command of the window does. The controls they work with are built in form1_design.cpp.
#include "app/form1.h"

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
#include "app/up_down.h"
#include "backup/backup.h"
#include "finder/save_search.h"
#include "files/files.h"
#include "save/reader.h"
#include "save/records_text.h"
#include "save/view.h"
#include "save/writer.h"
#include "files/native_path.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace app {
namespace {
using files::nativePath;

// Wayland lets no program place its windows; the stored place is then kept for the next X11 or Windows run.
bool windowsArePlaceable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The seven bytes of the choices, the five between them aside (the game may change those as it likes).
bool sameChoices(const save::ChoiceArea& a, const save::ChoiceArea& b) {
    if (a[save::choiceAreaIndex(save::kYearOffset)] != b[save::choiceAreaIndex(save::kYearOffset)]) return false;
    for (const std::int64_t offset : save::kCarByteOffsets)
        if (a[save::choiceAreaIndex(offset)] != b[save::choiceAreaIndex(offset)]) return false;
    for (const std::int64_t offset : save::kSuperSsOffsets)
        if (a[save::choiceAreaIndex(offset)] != b[save::choiceAreaIndex(offset)]) return false;
    return true;
}

QStringList foldersOf(const QStringList& files) {
    QStringList folders;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

// The path line keeps the path the player chose; where the file read and written through it is another (on
// Windows, the game's copy in the VirtualStore), its tooltip says which.
void noteSeenFile(TForm1* form) {
    auto* line = qobject_cast<PathLabel*>(form->DatLabel());
    if (!line) return;
    const std::string path = nativePath(line->text());
    const auto seen = line->text().isEmpty() ? std::nullopt : files::seenPath(path, files::Use::Read);
    line->setNote(seen && *seen != path ? text::kVirtualStoreCopy.arg(files::fromNativePath(*seen)) : QString());
}

}  // namespace

QLabel* TForm1::label(const QString& name) const { return findChild<QLabel*>(name); }

QCheckBox* TForm1::checkBox(const QString& name) const { return findChild<QCheckBox*>(name); }

// ---- start and close ----

void TForm1::FormCreate(QObject*) {
    using namespace settings;
    const ProfileFile::Contents file = ProfileFile(settingsPath()).read();
    const int x = file.readInteger(kWindowSection, kXKey, 0);
    const int y = file.readInteger(kWindowSection, kYKey, 0);
    if (windowsArePlaceable()) move(x, y);
    const auto stored = file.readRaw(kSaveSection, kSavePathKey);
    const QString savePath = decodeSavePath(stored.value_or(QByteArray()), file.encoding());
    if (stored) storedPath_ = settings::StoredSavePath{*stored, file.encoding(), savePath};
    setCaption(datLabel_, savePath);
    if (!startFile_.isEmpty()) {
        // A path on the command line that names nothing (a slip of the keys) is said as any missing save file,
        // and the remembered save file stays: shown, and kept in the settings at the close. It is said once,
        // also where the remembered one is gone too.
        if (files::pathKind(nativePath(startFile_)) == files::PathKind::Missing) {
            Dialogs::showMessage(this, text::kFileMissing);
            if (files::pathKind(nativePath(savePath)) == files::PathKind::Missing) return;
        } else {
            openDialogFileName_ = startFile_;
            setCaption(datLabel_, startFile_);
        }
    }
    LoadDat(this);
}

void TForm1::FormClose(QObject*) {
    const QString path = settings::settingsPathToWrite();
    const auto place = windowsArePlaceable() ? std::optional<QPoint>(pos()) : std::nullopt;
    if (!settings::writeAtClose(path, place, datLabel_->text(), storedPath_))
        throw Error(text::kSettingsNotWritable.arg(QDir::toNativeSeparators(path)));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that could not keep the settings is dropped once, so the player can mend the folder and close
    // again; the second time the player has been told twice, and the window closes all the same (a window
    // that can never close blocks a desktop's logout).
    if (guarded(this, [&] { FormClose(this); }) || closeRefusedOnce_) {
        event->accept();
        return;
    }
    closeRefusedOnce_ = true;
    event->ignore();
}

void TForm1::Exit1Click(QObject*) { close(); }

void TForm1::Label30MouseDown(QObject*) {
    QDesktopServices::openUrl(QUrl(label(QStringLiteral("Label30"))->text()));
}

// ---- choosing and loading the save file ----

void TForm1::datopen_buttonClick(QObject*) {
    const QString folder = QFileInfo(datLabel_->text()).absolutePath();
    // Save files found in Wine prefixes: their folders in the side bar, and the first one to start at while
    // the save path names no file. Never waited for: before the search ends there are none. Only the few most
    // recently written are offered (a prefix linked to the whole disk finds thousands), and only those few are
    // looked at again here, so the dialog opens at once whatever the search found.
    const QStringList all = saveSearch_ ? saveSearch_->found() : QStringList();
    QStringList found;
    for (qsizetype i = 0; i < all.size() && i < 2 * kSavesOffered && found.size() < kSavesOffered; ++i)
        if (QFileInfo(all[i]).isFile()) found.append(all[i]);
    const bool noFile = !QFileInfo(datLabel_->text()).isFile();
    const auto chosen = Dialogs::openSaveFile(this, noFile && !found.isEmpty() ? found.first() : openDialogFileName_,
                                              QFileInfo::exists(folder) ? folder : QString(), foldersOf(found));
    if (!chosen) return;
    chooseSaveFile(*chosen);
}

void TForm1::chooseSaveFile(const QString& path) {
    // A zero byte in a path (a dropped address ending in "%00") names no file: the system would read the path
    // only up to it, and the save file's own name would stand for its backup.
    if (path.contains(QChar(u'\0'))) {
        Dialogs::showMessage(this, text::kFileMissing);
        return;
    }
    // Qt names files with '/' everywhere; a Windows player reads and keeps a path with its own separators.
    const QString shown = QDir::toNativeSeparators(path);
    openDialogFileName_ = shown;
    setCaption(datLabel_, shown);
    LoadDat(this);
}

void TForm1::Open1Click(QObject* sender) { datopen_buttonClick(sender); }

void LoadDat(TForm1* form) {
    noteSeenFile(form);
    const QString path = form->DatLabel()->text();
    const auto result = save::readSave(nativePath(path));
    if (result.status != save::ReadStatus::Ok) form->loadFailed(path, result.status);
    switch (result.status) {
    case save::ReadStatus::Missing: Dialogs::showMessage(form, text::kFileMissing); return;
    case save::ReadStatus::CannotOpen: Dialogs::showMessage(form, text::kFileCannotOpen); return;
    case save::ReadStatus::Held: Dialogs::showMessage(form, text::kFileHeldLoad); return;
    case save::ReadStatus::TooShort:
    case save::ReadStatus::TooLarge: Dialogs::showMessage(form, text::kNotASaveFile); return;
    case save::ReadStatus::Ok: break;
    }
    form->forgetWritten();  // the player's own load: what the last modify wrote is no longer looked for
    showSave(form, path, result);
}

void showSave(TForm1* form, const QString& path, const save::ReadResult& result) {
    form->showView(save::showSave(result.values));
    form->rememberLoaded({path, result.snapshot, form->choicesShown()});
}

void TForm1::showView(save::SaveView view) {
    for (std::size_t i = 0; i < carBoxes_.size(); ++i) carBoxes_[i]->setChecked(view.carTicks[i]);
    upDown_->setPosition(view.year);
    superSsBox_->setChecked(view.superSs);
    for (std::size_t i = 0; i < recordLabels_.size(); ++i) setCaption(recordLabels_[i], qs(view.recordCaptions[i]));
    for (std::size_t c = 0; c < bestLabels_.size(); ++c) setCaption(bestLabels_[c], qs(view.bestCaptions[c]));
    setCaption(totalLabel_, qs(view.totalCaption));
    shownView_ = std::move(view);
}

// ---- the game saving beside the program ----

SaveWatch& TForm1::saveWatch() {
    if (!watch_) {
        watch_ = new SaveWatch(this);
        connect(watch_, &SaveWatch::lookNow, this, [this] { guarded(this, [&] { lookAtSave(); }); });
    }
    return *watch_;
}

void TForm1::rememberLoaded(Loaded loaded) {
    if (!loaded_ || loaded_->path != loaded.path) written_.reset();
    loaded_ = std::move(loaded);
    if (saveWatch().path() != loaded_->path) saveWatch().watch(loaded_->path);
}

void TForm1::loadFailed(const QString& path, save::ReadStatus status) {
    // The file the window shows, gone for a moment or half-written (the game replacing it), stays watched: the
    // window shows it again once it is whole.
    const bool held = status == save::ReadStatus::Held;
    if (!held && !(loaded_ && loaded_->path == path)) {
        if (watch_) watch_->watch(QString());
        return;
    }
    if (saveWatch().path() != path) saveWatch().watch(path);
    if (held) saveWatch().lookAgainSoon();
}

save::Choices TForm1::choicesShown() const {
    save::Choices choices;
    for (std::size_t i = 0; i < carBoxes_.size(); ++i) choices.carTicks[i] = carBoxes_[i]->isChecked();
    choices.superSs = superSsBox_->isChecked();
    choices.year = upDown_->position();
    return choices;
}

void TForm1::lookAtSave() {
    const QString path = watch_ ? watch_->path() : QString();
    if (path.isEmpty() || path != datLabel_->text()) return;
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
    noteSeenFile(this);  // the game's first save under a folder it may not write makes its copy
    const bool shown = loaded_ && loaded_->path == path;
    const bool unchanged = shown && read.snapshot.id == loaded_->snapshot.id && read.snapshot.whole == loaded_->snapshot.whole;
    const bool wroteOver = shown && written_ && !sameChoices(read.values.choiceArea, *written_);
    // A game that saved the choices as written has taken the modify in: what it changes of them later is its own.
    if (wroteOver || (!unchanged && written_)) written_.reset();
    // Choices the player made and has not written stay; a modify then finds the file changed, as it would
    // without the watch.
    if (!unchanged && (!shown || choicesShown() == loaded_->shown)) showSave(this, path, read);
    if (wroteOver) Dialogs::showMessage(this, text::kGameWroteOver);
}

// ---- writing the choices ----

void TForm1::KaizouButtonClick(QObject*) {
    upDown_->showPosition();
    const QString savePath = datLabel_->text();
    const save::Choices choices = choicesShown();
    const save::Snapshot* loaded = loaded_ && loaded_->path == savePath ? &loaded_->snapshot : nullptr;
    const auto agreed = [this] { return Dialogs::confirm(this, text::kModifyQuestion); };
    const save::ModifyResult result = save::modifyCommand(nativePath(savePath), loaded, choices, agreed);
    switch (result.outcome) {
    case save::ModifyOutcome::Done:
        loaded_->snapshot = result.written;
        noteSeenFile(this);  // the write may have made the game's copy
        loaded_->shown = choices;
        written_ = result.written.choiceArea();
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
        LoadDat(this);
        return;
    case save::ModifyOutcome::Failed: Dialogs::showMessage(this, text::kModifyFailed); return;
    }
}

void TForm1::KaizouClick(QObject* sender) { KaizouButtonClick(sender); }

// ---- backup and restore ----

void TForm1::Save_ButtonClick(QObject*) {
    const QString savePath = datLabel_->text();
    const std::string source = nativePath(savePath);
    const std::string target = nativePath(qs(backup::backupPathFor(savePath.toStdString())));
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

void TForm1::BackUpClick(QObject* sender) { Save_ButtonClick(sender); }

void TForm1::RestoreButtonClick(QObject*) {
    const QString savePath = datLabel_->text();
    const std::string target = nativePath(savePath);
    const std::string source = nativePath(qs(backup::backupPathFor(savePath.toStdString())));
    const auto restoreAgreed = [this] { return Dialogs::confirm(this, text::kRestoreQuestion); };
    const auto deleteAgreed = [this] { return Dialogs::confirm(this, text::kRestoreDeleteQuestion); };
    const backup::RestoreOutcome outcome = backup::restoreCommand(target, source, restoreAgreed, deleteAgreed);
    switch (outcome) {
    case backup::RestoreOutcome::NoBackup: Dialogs::showMessage(this, text::kBackupMissing); return;
    case backup::RestoreOutcome::NotAgreed: return;
    case backup::RestoreOutcome::Done:
    case backup::RestoreOutcome::DoneBackupKept:
        written_.reset();  // the choices a modify wrote are gone by the player's own wish, not the game's
        Dialogs::showMessage(this, outcome == backup::RestoreOutcome::Done ? text::kRestoreDone : text::kRestoreDoneBackupKept);
        // The figures on screen and what a modify expects to find are the file's before the restore: shown as
        // the file is now.
        if (loaded_ && loaded_->path == savePath) LoadDat(this);
        else noteSeenFile(this);
        return;
    case backup::RestoreOutcome::NotASaveFile: Dialogs::showMessage(this, text::kNotASaveFile); return;
    case backup::RestoreOutcome::Failed: Dialogs::showMessage(this, text::kRestoreFailed); return;
    case backup::RestoreOutcome::Held: Dialogs::showMessage(this, text::kFileHeld); return;
    case backup::RestoreOutcome::Unverified: Dialogs::showMessage(this, text::kRestoreUnverified); return;
    }
}

void TForm1::RestoreClick(QObject* sender) { RestoreButtonClick(sender); }

// ---- the clipboard ----

void TForm1::CopyButtonClick(QObject*) {
    QGuiApplication::clipboard()->setText(qs(save::RecordsCopyText(shownView_)));
}

}  // namespace app
