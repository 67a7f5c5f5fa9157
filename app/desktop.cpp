#include "app/desktop.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

namespace app {

namespace {
QPointer<QTranslator> installedWords;

// Watches for the first menu of Qt's own (an edit box's) and brings Qt's words in before it is built.
class QtWordsOnFirstMenu : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            QCoreApplication::instance()->removeEventFilter(this);
            installQtTranslations();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

bool installQtTranslations() {
    if (installedWords) return true;
    // Qt names file types in the default locale's language; the dialog's own words are Japanese too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Qt's installed translations; a copy deployed beside the executable (Windows) is the fallback.
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder) && QCoreApplication::installTranslator(translator)) {
            installedWords = translator;
            return true;
        }
    }
    delete translator;
    return false;
}

void installQtTranslationsWhenFirstNeeded() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCoreApplication::instance()->installEventFilter(new QtWordsOnFirstMenu(QCoreApplication::instance()));
}

SaveFileDrop::SaveFileDrop(QWidget* window, std::function<void(const QString&)> chosen)
    : QObject(window), chosen_(std::move(chosen)) {
    window->setAcceptDrops(true);
    // Only the window takes drops: an edit box would otherwise take a dropped file's name as text.
    for (QWidget* child : window->findChildren<QWidget*>()) child->setAcceptDrops(false);
    window->installEventFilter(this);
}

std::optional<QString> SaveFileDrop::droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
    return QDir::cleanPath(path);
}

bool SaveFileDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QString> file = droppedFile(drop->mimeData());
    // The file is only named, never moved: a file manager that offers a move must not delete the save file.
    const Qt::DropAction action = drop->possibleActions() & Qt::CopyAction   ? Qt::CopyAction
                                  : drop->possibleActions() & Qt::LinkAction ? Qt::LinkAction
                                                                             : Qt::IgnoreAction;
    if (!file || action == Qt::IgnoreAction) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop) {
        // After the drop has finished, so the file manager is not kept waiting behind a message box.
        QTimer::singleShot(0, this, [this, path = *file] { chosen_(path); });
    }
    return true;
}

MenuKeysFirst::MenuKeysFirst(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {}

bool MenuKeysFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : menu_->actions()) {
            if (!action->isEnabled()) continue;
            for (const QKeySequence& shortcut : action->shortcuts()) {
                if (!shortcut.isEmpty() && shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                    // Not overridden: the key goes on to the shortcut.
                    event->ignore();
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
