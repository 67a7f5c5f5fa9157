#include "app/dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryFile>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <memory>

#include "backup/backup.h"

#include "app/desktop.h"
#ifdef Q_OS_WIN
#include "app/explorer_dialog.h"
#endif
#include "app/place_names.h"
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

// Qt's own file dialog sizes its columns for short English samples, so with real sizes and dates they come
// out cut ("32.…KiB"), and so does the side bar. Each column gets the room its longest kind of entry takes,
// and the dialog the room for all of them. A native dialog (GTK, portal) has none of these widgets and keeps
// its own size.
void fitOwnFileDialog(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!tree || !sidebar || !splitter || !tree->model()) return;

    const QFontMetrics metrics = tree->fontMetrics();
    const QLocale locale = QLocale::system();
    const QDateTime late(QDate(2000, 12, 28), QTime(23, 58, 58));
    // The longest entries of the name, size, type and date columns.
    const QStringList samples[] = {
        {QString::fromStdString(backup::backupPathFor("DK4_save.dat"))},
        {locale.formattedDataSize(1023), locale.formattedDataSize(999 * 1024 + 1000),
         locale.formattedDataSize(qint64(999) * 1024 * 1024 + 1000)},
        {QStringLiteral("Folder"), QStringLiteral("dat File")},
        {locale.toString(late, QLocale::ShortFormat)},
    };
    // A cell's margins, and the header's sort arrow.
    const int padding = 2 * metrics.averageCharWidth() + 20;
    QHeaderView* header = tree->header();
    int treeWidth = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        int width = header->sectionSize(c);
        QStringList entries = c < 4 ? samples[c] : QStringList();
        entries << tree->model()->headerData(c, Qt::Horizontal).toString();
        for (const QString& entry : entries) width = std::max(width, metrics.horizontalAdvance(entry) + padding);
        header->resizeSection(c, width);
        treeWidth += width;
    }
    const int sidebarWidth = std::max(splitter->sizes().value(0), sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + padding);
    splitter->setSizes({sidebarWidth, treeWidth});

    const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    const int width = margins.left() + sidebarWidth + splitter->handleWidth() + treeWidth + margins.right();
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()).expandedTo(QSize(width, 0)));
}

#ifndef Q_OS_WIN
// Qt's own dialog keeps what it showed last (its side bar, folder, history and columns) in the settings that
// every Qt program of the user shares (QtProject.conf in the config folder), and writes them back when it goes.
// This program leaves them as they are: its dialog reads them as it opens (and so looks as the user's other Qt
// dialogs do), but its write goes nowhere.
std::optional<QString> askInQtsDialog(QFileDialog& dialog, const QString& startFile, const QString& startFolder,
                                      const QStringList& places) {
    configureSaveFileDialog(dialog, startFile, startFolder, places);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

// While the dialog goes, Qt's settings point at a folder below a file, which no system can make: the write fails
// and leaves nothing behind.
class QtSettingsWrittenNowhere {
public:
    QtSettingsWrittenNowhere()
        : userFolder_(QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).absolutePath()) {
        QString file = QCoreApplication::applicationFilePath();
        if (!QFileInfo(file).isFile() && stand_.open()) file = stand_.fileName();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, file + QStringLiteral("/settings"));
    }
    QtSettingsWrittenNowhere(const QtSettingsWrittenNowhere&) = delete;
    QtSettingsWrittenNowhere& operator=(const QtSettingsWrittenNowhere&) = delete;
    ~QtSettingsWrittenNowhere() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder_); }

private:
    QString userFolder_;
    QTemporaryFile stand_;  // a file to stand in for the program's own where it has none
};
#endif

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

std::optional<QString> Dialogs::openSaveFile(QWidget* parent, const QString& startFile, const QString& startFolder,
                                             const QStringList& places) {
    if (recorder().on) {
        recorder().shown.append({Shown::Kind::OpenDialog, QString(), startFile, places});
        Recorder& r = recorder();
        if (r.fileNames.empty()) return std::nullopt;
        const auto [chosen, name] = r.fileNames.front();
        r.fileNames.pop_front();
        if (!chosen) return std::nullopt;
        return name;
    }
#ifdef Q_OS_WIN
    // Windows players get Explorer's dialog, as in their other programs. Never Qt's: on Windows its settings are
    // in the registry, which no path moves, and merely making the dialog creates their key.
    return openInExplorersDialog(parent, startFile, startFolder, places);
#else
    installQtTranslations();
    auto dialog = std::make_unique<QFileDialog>(parent);
    const std::optional<QString> chosen = askInQtsDialog(*dialog, startFile, startFolder, places);
    const QtSettingsWrittenNowhere nowhere;
    dialog.reset();
    return chosen;
#endif
}

void configureSaveFileDialog(QFileDialog& dialog, const QString& startFile, const QString& startFolder,
                             const QStringList& places) {
    // Qt's own dialog on every desktop: a platform's dialog (GTK, a portal) takes no side bar places.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Any name may be typed, also of a file that does not exist yet: the loader says what it finds.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The game writes the name in varying case; the pattern matches every spelling on case-sensitive systems.
    QString pattern;
    for (QChar c : text::kOpenFilterPattern)
        pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower()) : QString(c);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(text::kOpenFilterName, pattern));
    if (!places.isEmpty()) {
        QList<QUrl> urls = dialog.sidebarUrls();
        for (const QString& place : places) {
            const QUrl url = QUrl::fromLocalFile(place);
            if (!urls.contains(url)) urls.append(url);
        }
        // The places lie in hidden folders (~/.wine, ~/.steam), which the dialog's file list leaves out: the
        // side bar would show them greyed out, as if gone. Visited once, each folder on the way to a place is
        // kept in the list (and so reachable from the home folder up), while other hidden files stay hidden.
        const QString startedIn = dialog.directory().absolutePath();
        for (const QString& place : places) dialog.setDirectory(place);
        dialog.setDirectory(startedIn);
        dialog.setSidebarUrls(urls);
        if (auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
            auto* names = new PlaceNames(sidebar);
            QList<QUrl> found;
            for (const QString& place : places) found.append(QUrl::fromLocalFile(place));
            names->setPlaces(found);
            sidebar->setItemDelegate(names);
        }
    }
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    } else if (!startFolder.isEmpty()) {
        dialog.setDirectory(startFolder);
    }
    fitOwnFileDialog(dialog);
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
