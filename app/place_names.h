// The names of the found places in the open dialog's side bar. The same game's folder in two Wine prefixes has
// the same name (DUSTKING4 and DUSTKING4): each is named with its prefix too, before the player chooses.
#pragma once

#include <QDir>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>

#include "files/files.h"
#include "files/native_path.h"
#include "finder/save_finder.h"

namespace app {

class PlaceNames : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A folder's name in the side bar: "[Steam 2483190 (~/.local/share/Steam)] DUSTKING4", "[~/.wine] DUSTKING4";
    // a folder in no prefix by its own name.
    static QString nameOf(const QString& folder) {
        const QString name = QDir(folder).dirName();
        const auto prefix = finder::prefixOf(files::nativePath(folder), files::homeFolder());
        return prefix ? QStringLiteral("[%1] %2").arg(QString::fromStdString(prefix->full), name) : name;
    }

    // The side bar's entries tell their folder by this role, and whether it can be shown by the next; the
    // desktop's own places keep their names.
    static constexpr int kUrlRole = Qt::UserRole + 1;
    static constexpr int kEnabledRole = Qt::UserRole + 2;

    // What the side bar draws for an entry.
    QString shownName(const QModelIndex& index) const {
        const QUrl url = index.data(kUrlRole).toUrl();
        if (url.isLocalFile() && places_.contains(url)) return nameOf(url.toLocalFile());
        return index.data(Qt::DisplayRole).toString();
    }

    void setPlaces(const QList<QUrl>& places) { places_ = places; }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override {
        const QUrl url = index.data(kUrlRole).toUrl();
        if (event->type() == QEvent::ToolTip && url.isLocalFile() && places_.contains(url)) {
            QToolTip::showText(event->globalPos(), QDir::toNativeSeparators(url.toLocalFile()), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = shownName(index);
        // A place the file list cannot show is greyed out, as the side bar draws it without names of ours.
        const QVariant enabled = index.data(kEnabledRole);
        if (enabled.isValid() && !enabled.toBool()) option->state &= ~QStyle::State_Enabled;
    }

private:
    QList<QUrl> places_;
};

}  // namespace app
