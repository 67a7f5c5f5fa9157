// The main window. It holds the controls (built in main_window_layout.cpp) and one method per command
// (main_window.cpp); each command is a QAction that carries its shortcut and that its button and its menu item
// trigger. The file rules live in the save, backup and settings libraries; the save file the commands work on is
// the open save (open_save.h), which the path line shows.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <optional>
#include <string>

#include "app/open_save.h"
#include "finder/save_search.h"
#include "save/layout.h"
#include "save/reader.h"
#include "save/view.h"
#include "save/writer.h"
#include "settings/settings.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;

namespace app {

class PathLabel;
class SaveWatch;
class YearArrows;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Places the window and takes the save path from the settings file (or the file the command line named),
    // then loads the save file.
    void startFromSettings();
    // Keeps the window's place and the save path in the settings file; throws when it cannot. Every close does.
    void writeSettings();

    // The commands. Closing is QWidget::close.
    // The open dialog; the file chosen there is loaded (loadFile).
    void chooseSaveFile();
    // Fills the window from the save file, or says why it cannot and changes nothing.
    void load();
    // Writes the choices on the window into the save file, once the player agrees.
    void modify();
    // Copies the save file to its backup beside it.
    void backUp();
    // Puts the backup back over the save file.
    void restore();
    // The records on the window as text, on the clipboard.
    void copyRecords();
    // The address on the version tab, in the desktop's browser.
    void openAddress();

    // What a confirmed open dialog does with its file, also for a file dropped on the window: the path shown,
    // the file loaded, and the dialog's next start there.
    void loadFile(const QString& path);
    // The save file the commands work on, shown on the path line; nothing is loaded.
    void setSavePath(const QString& path);
    const QString& savePath() const { return openSave_.path; }

    // A file named on the command line: the start chooses it as the open dialog would, in place of the
    // settings' save path.
    void chooseAtStart(const QString& path) { startFile_ = path; }

    // The save files found in Wine prefixes. The open dialog takes what has been found by the time it opens:
    // when the save path names no file, it starts at the first, and the folders are in its side bar.
    void useSaveSearch(finder::SaveSearch* search) { saveSearch_ = search; }
    // How many of the found save files the open dialog offers, the most recently written first.
    static constexpr qsizetype kSavesOffered = 5;

    // The file the open dialog starts at: the last one chosen in this run.
    const QString& lastChosenFile() const { return openDialogFileName_; }

    // Any control, found by its object name, as the tests find them.
    QLabel* label(const QString& name) const;
    QCheckBox* checkBox(const QString& name) const;
    // The controls that show the save's figures and choices, by the save's own indices (see save/layout.h).
    QCheckBox* carBox(save::Car car) const { return carBoxes_[save::index(car)]; }
    QLabel* recordLabel(std::size_t record) const { return recordLabels_.at(record); }
    QLabel* bestLabel(std::size_t course) const { return bestLabels_.at(course); }
    QLabel* totalLabel() const { return totalLabel_; }
    QCheckBox* superSsBox() const { return superSsBox_; }
    QLabel* pathLabel() const;
    YearArrows* yearArrows() const { return yearArrows_; }
    QTabWidget* tabs() const { return tabs_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Fills the window from a read of the save file at path that succeeded.
    void showRead(const QString& path, const save::ReadResult& result);
    // Puts what a save holds on the controls; the copy command's figures are these, not the captions.
    void showView(save::SaveView view);
    // Also watches the file from then on (see SaveWatch): while the player has changed nothing, what the game
    // saves is shown.
    void rememberLoaded(OpenSave::Loaded loaded);
    // After a load that found nothing it could show: another program holding the file open is waited for (the
    // window loads it once it is let go), and the file the window shows stays watched (a game replacing it may
    // have caught it gone or half-written); any other path is not watched.
    void loadFailed(const QString& path, save::ReadStatus status);
    // The choices on the window now, as a modify would write them.
    save::Choices choicesShown() const;
    // The path line's tooltip names the file read and written through the path where that is another one.
    void noteSeenFile();
    // What the watch calls for: the file read again, and shown when it changed and the window holds nothing of
    // the player's; after a modify, a game that wrote over it is said.
    void lookAtSave();
    SaveWatch& saveWatch();  // made at its first use

    void createActions();
    void buildWindow();
    void buildRecordsTab(QWidget* page);
    void buildChoicesTab(QWidget* page);
    void buildVersionTab(QWidget* page);
    QMenu* buildMenu();  // the File menu, whose keys come first in the year box
    void finishWindow(QMenu* fileMenu);

    // One for each command; the buttons, the menu's items and the shortcuts trigger them.
    QAction* chooseSaveFileAction_ = nullptr;
    QAction* backUpAction_ = nullptr;
    QAction* restoreAction_ = nullptr;
    QAction* modifyAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* copyRecordsAction_ = nullptr;
    QAction* openAddressAction_ = nullptr;

    // Filled by the layout, which names every car, record and course once (checked where it is built).
    std::array<QCheckBox*, save::kCarCount> carBoxes_{};
    std::array<QLabel*, save::kRecordCount> recordLabels_{};
    std::array<QLabel*, save::kCourseCount> bestLabels_{};
    QLabel* totalLabel_ = nullptr;
    QCheckBox* superSsBox_ = nullptr;
    // What the figures on the window were made from: nothing before the first load, and a load that fails
    // leaves it, as it leaves the captions.
    save::SaveView shownView_;
    PathLabel* pathLabel_ = nullptr;
    YearArrows* yearArrows_ = nullptr;
    QLineEdit* yearEdit_ = nullptr;
    QLabel* iconImage_ = nullptr;
    QTabWidget* tabs_ = nullptr;

    OpenSave openSave_;
    QString openDialogFileName_;
    QString startFile_;
    QPointer<finder::SaveSearch> saveSearch_;
    bool closeRefusedOnce_ = false;
    // The save path as the settings file held it at the start, which a close writes back as it was read while it
    // stands (see settings::writeAtClose).
    std::optional<settings::StoredSavePath> storedPath_;
    SaveWatch* watch_ = nullptr;
};

// The backup's path for a save path, in the system's own form.
std::string backupPathOf(const QString& savePath);

// Sets a label's caption; labels size themselves to their text.
void setCaption(QLabel* label, const QString& caption);

}  // namespace app
