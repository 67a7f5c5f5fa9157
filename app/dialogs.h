// Every message box and the file-open dialog go through here, so tests can answer them and read back what
// was shown without a real box ever blocking.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace app {

struct Shown {
    enum class Kind { Message, Confirmation, Error, OpenDialog };
    Kind kind;
    QString caption;
    QString text;  // for the open dialog: the file it started at
    QStringList places = {};  // for the open dialog: the folders added to its side bar
    bool operator==(const Shown&) const = default;
};

// How the open dialog for a save file is set up, apart from showing it: Qt's own dialog (a native one has no
// side bar to add places to), with the folders given added to its side bar.
void configureSaveFileDialog(QFileDialog& dialog, const QString& startFile, const QString& startFolder,
                             const QStringList& places = {});

class Dialogs {
public:
    // Modal, the application title as caption, no icon, one OK.
    static void showMessage(QWidget* parent, const QString& text);
    // "確認", the question icon, はい/いいえ with はい the default; anything but はい is No.
    static bool confirm(QWidget* parent, const QString& text);
    // The error of a handler: the message with a full stop, the stop icon, one OK.
    static void showError(QWidget* parent, const QString& message);
    // The open dialog for a save file: the chosen path, or nothing when cancelled. It starts at startFile,
    // or in startFolder when no file has been chosen yet; places are folders for its side bar.
    static std::optional<QString> openSaveFile(QWidget* parent, const QString& startFile, const QString& startFolder,
                                               const QStringList& places = {});

    // For tests: from startRecording on, nothing is shown; answers come from the queues (No and Cancel when
    // a queue is empty) and everything asked is recorded.
    static void startRecording();
    static void stopRecording();
    static void queueAnswer(bool yes);
    static void queueFileName(std::optional<QString> fileName);
    static QList<Shown> takeShown();
    static int unansweredQuestions();
};

}  // namespace app
