// The main window. It holds the controls (built in form1_design.cpp) and one handler per command (form1.cpp);
// the file rules live in the save, backup and settings libraries, and the state of the window is the state of
// its controls.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <optional>

#include "finder/save_search.h"
#include "save/layout.h"
#include "save/reader.h"
#include "save/view.h"
#include "save/writer.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace app {

class SaveWatch;
class UpDown;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);

    // Creation: places the window and sets the save path from the settings file, then loads the save file.
    void FormCreate(QObject* sender);
    // Close: keeps the window's place and the save path in the settings file; throws when it cannot.
    void FormClose(QObject* sender);

    void datopen_buttonClick(QObject* sender);
    void Open1Click(QObject* sender);
    void KaizouButtonClick(QObject* sender);
    void KaizouClick(QObject* sender);
    void Save_ButtonClick(QObject* sender);
    void BackUpClick(QObject* sender);
    void RestoreButtonClick(QObject* sender);
    void RestoreClick(QObject* sender);
    void CopyButtonClick(QObject* sender);
    void Label30MouseDown(QObject* sender);
    void Exit1Click(QObject* sender);

    // Any control, found by its design name.
    QLabel* label(const QString& name) const;
    QCheckBox* checkBox(const QString& name) const;
    // The controls that show the save's figures and choices, by the save's own indices (see save/layout.h).
    QCheckBox* carBox(save::Car car) const { return carBoxes_[save::index(car)]; }
    QLabel* recordLabel(std::size_t record) const { return recordLabels_.at(record); }
    QLabel* bestLabel(std::size_t course) const { return bestLabels_.at(course); }
    QLabel* totalLabel() const { return totalLabel_; }
    QCheckBox* superSsBox() const { return superSsBox_; }
    QLabel* DatLabel() const { return datLabel_; }
    UpDown* UpDown1() const { return upDown_; }
    QTabWidget* PageControl1() const { return pageControl_; }

    // What a confirmed open dialog does with its file, also for a file dropped on the window: the path shown,
    // the file loaded, and the dialog's next start there.
    void chooseSaveFile(const QString& path);

    // A file named on the command line: the creation chooses it as the open dialog would, in place of the
    // settings' save path.
    void chooseAtStart(const QString& path) { startFile_ = path; }

    // The save files found in Wine prefixes. The open dialog takes what has been found by the time it opens:
    // when the save path names no file, it starts at the first, and the folders are in its side bar.
    void useSaveSearch(finder::SaveSearch* search) { saveSearch_ = search; }
    // How many of the found save files the open dialog offers, the most recently written first.
    static constexpr qsizetype kSavesOffered = 5;

    // The file the open dialog starts at: the last one chosen in this run.
    const QString& lastChosenFile() const { return openDialogFileName_; }

    // What the window shows came from this file, whose choice area held these bytes. A modify writes only
    // into that file, and only while it still holds them, so it never turns back what the game saved since.
    // `shown` is what the controls held once filled from it: choices that differ are the player's, not yet written.
    struct Loaded {
        QString path;
        save::Snapshot snapshot;
        save::Choices shown;
    };
    // Also watches the file from then on (see SaveWatch): while the player has changed nothing, what the game
    // saves is shown.
    void rememberLoaded(Loaded loaded);
    // The choices on the window now, as a modify would write them.
    save::Choices choicesShown() const;
    // Puts what a save holds on the controls; the copy command's figures are these, not the captions.
    void showView(save::SaveView view);
    // After a load that found nothing it could show: another program holding the file open is waited for (the
    // window loads it once it is let go), and the file the window shows stays watched (a game replacing it may
    // have caught it gone or half-written); any other path is not watched.
    void loadFailed(const QString& path, save::ReadStatus status);
    // The player loads the save again: a game's write over the last modify is no longer told.
    void forgetWritten() { written_.reset(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the watch calls for: the file read again, and shown when it changed and the window holds nothing of
    // the player's; after a modify, a game that wrote over it is said.
    void lookAtSave();
    SaveWatch& saveWatch();  // made at its first use

    void buildWindow();
    void buildRecordsTab(QWidget* page);
    void buildChoicesTab(QWidget* page);
    void buildVersionTab(QWidget* page);
    void buildMenu();
    void fitTheDesktop();
    // Connects a control's signal to a handler, with the error box at the handler's edge.
    template <typename Signal>
    void wire(QObject* control, Signal signal, void (TForm1::*handler)(QObject*));

    // Filled by the design, which names every car, record and course once (checked where it is built).
    std::array<QCheckBox*, save::kCarCount> carBoxes_{};
    std::array<QLabel*, save::kRecordCount> recordLabels_{};
    std::array<QLabel*, save::kCourseCount> bestLabels_{};
    QLabel* totalLabel_ = nullptr;
    QCheckBox* superSsBox_ = nullptr;
    // What the figures on the window were made from: nothing before the first load, and a load that fails
    // leaves it, as it leaves the captions.
    save::SaveView shownView_;
    QLabel* datLabel_ = nullptr;
    UpDown* upDown_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    QString openDialogFileName_;
    QString startFile_;
    QPointer<finder::SaveSearch> saveSearch_;
    std::optional<Loaded> loaded_;
    bool closeRefusedOnce_ = false;
    // The save path as the settings file held it at creation, which a close writes back as it was read while it
    // stands (see settings::writeAtClose).
    std::optional<settings::StoredSavePath> storedPath_;
    SaveWatch* watch_ = nullptr;
    // The choice area the last modify wrote, until the game writes over it (said once), or the player loads or
    // restores.
    std::optional<save::ChoiceArea> written_;
};

// Fills the window from the save file named by DatLabel, or says why it cannot and changes nothing.
void LoadDat(TForm1* form);
// Fills the window from a read of the save file at path that succeeded.
void showSave(TForm1* form, const QString& path, const save::ReadResult& result);

// Sets a label's caption; labels size themselves to their text.
void setCaption(QLabel* label, const QString& caption);

}  // namespace app
