#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

#include "app/texts.h"

namespace app {
namespace {

struct Recorder {
    bool on = false;
    std::deque<bool> answers;
    std::deque<std::pair<bool, QString>> fileNames;  // chosen, and the name
    QList<Shown> shown;
    int unanswered = 0;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

bool record(Shown::Kind kind, const QString& caption, const QString& text) {
    Recorder& r = recorder();
    if (r.on) r.shown.append({kind, caption, text});
    return r.on;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, text::kApplicationTitle, text, QMessageBox::NoButton, parent);
    box.addButton(text::kOk, QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void Dialogs::showMessage(QWidget* parent, const QString& text) {
    if (record(Shown::Kind::Message, text::kApplicationTitle, text)) return;
    showBox(parent, QMessageBox::NoIcon, text);
}

bool Dialogs::confirm(QWidget* parent, const QString& text) {
    if (record(Shown::Kind::Confirmation, text::kConfirmCaption, text)) {
        Recorder& r = recorder();
        if (r.answers.empty()) {
            ++r.unanswered;
            return false;
        }
        const bool yes = r.answers.front();
        r.answers.pop_front();
        return yes;
    }
    QMessageBox box(QMessageBox::Question, text::kConfirmCaption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(text::kYes, QMessageBox::YesRole);
    QPushButton* no = box.addButton(text::kNo, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void Dialogs::showError(QWidget* parent, const QString& message) {
    const QString withStop = message.endsWith(u'.') ? message : message + u'.';
    if (record(Shown::Kind::Error, text::kApplicationTitle, withStop)) return;
    showBox(parent, QMessageBox::Critical, withStop);
}

std::optional<QString> Dialogs::openSaveFile(QWidget* parent, const QString& startFile, const QString& startFolder) {
    if (record(Shown::Kind::OpenDialog, QString(), startFile)) {
        Recorder& r = recorder();
        if (r.fileNames.empty()) return std::nullopt;
        const auto [chosen, name] = r.fileNames.front();
        r.fileNames.pop_front();
        if (!chosen) return std::nullopt;
        return name;
    }
    QFileDialog dialog(parent);
    configureSaveFileDialog(dialog, startFile, startFolder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

void configureSaveFileDialog(QFileDialog& dialog, const QString& startFile, const QString& startFolder) {
    // Any name may be typed, also of a file that does not exist yet: the loader says what it finds.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The game writes the name in varying case; the pattern matches every spelling on case-sensitive systems.
    QString pattern;
    for (QChar c : text::kOpenFilterPattern)
        pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower()) : QString(c);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(text::kOpenFilterName, pattern));
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    } else if (!startFolder.isEmpty()) {
        dialog.setDirectory(startFolder);
    }
}

void Dialogs::startRecording() {
    recorder() = Recorder{};
    recorder().on = true;
}

void Dialogs::stopRecording() { recorder() = Recorder{}; }

void Dialogs::queueAnswer(bool yes) { recorder().answers.push_back(yes); }

void Dialogs::queueFileName(std::optional<QString> fileName) {
    recorder().fileNames.emplace_back(fileName.has_value(), fileName.value_or(QString()));
}

QList<Shown> Dialogs::takeShown() { return std::exchange(recorder().shown, {}); }

int Dialogs::unansweredQuestions() { return recorder().unanswered; }

}  // namespace app
