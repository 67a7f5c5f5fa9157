// How the program fits the player's desktop beyond its own design: Qt's standard dialogs and menus in
// Japanese, save files dropped from a file manager, menu shortcuts that an edit box does not swallow.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMimeData;
class QWidget;

namespace app {

// Qt's own texts (file dialog, edit box menus, standard buttons) in Japanese, whatever the desktop's locale,
// as the rest of the interface is. False when Qt's translations are not installed.
bool installQtTranslations();
// The same, put off until Qt's words may first be seen: an edit box's menu, or the open dialog (which installs
// them itself). Their file is some 130 KB that most starts never read.
void installQtTranslationsWhenFirstNeeded();

// Accepts a drop of exactly one local file on the window it watches (not a folder, not a remote address,
// not several files) and hands its path on once the drop is over.
class SaveFileDrop : public QObject {
    Q_OBJECT
public:
    SaveFileDrop(QWidget* window, std::function<void(const QString&)> chosen);

    // The path of the one local file the data carries, if it carries exactly that.
    static std::optional<QString> droppedFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> chosen_;
};

// Lets a menu's shortcuts win over the keys an edit box keeps for itself (Ctrl+X as Cut), so they work
// wherever the focus is. Install it on the edit boxes.
class MenuKeysFirst : public QObject {
    Q_OBJECT
public:
    MenuKeysFirst(QMenu* menu, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* menu_;
};

}  // namespace app
