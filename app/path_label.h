// The save path's label. A Proton prefix's path runs far past the room left of the open button, and its end
// (which prefix, which game) is what tells one save file from another: a path that does not fit is drawn with
// its middle left out, and the whole of it is in the tooltip. Its text is always the whole path, as given; it is
// shown with the system's own separators (a Windows player reads C:\Games\..., never C:/Games/...).
#pragma once

#include <QDir>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "files/files.h"
#include "files/native_path.h"
#include "finder/save_finder.h"

namespace app {

class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // A line the tooltip shows under the path (which file is read and written through it); empty for none.
    void setNote(const QString& note) { note_ = note; }

    // The whole path as the player reads it: with the system's separators.
    QString wholeText() const { return QDir::toNativeSeparators(text()); }

    // What is drawn: the whole path, or where it does not fit, a head and as much of its end as fits, with the
    // middle between them left out. The end tells the game and the file; the head, for a file in a Wine prefix,
    // which prefix (the same game's folders in two prefixes end alike), and otherwise its first folder (the
    // drive on Windows, the server of a network path). A head is taken only where it leaves room for the
    // file's own folder.
    QString shownText() const {
        const QString whole = wholeText();
        const int room = contentsRect().width();
        const QFontMetrics metrics = fontMetrics();
        if (metrics.horizontalAdvance(whole) <= room) return whole;
        const QChar separator = QDir::separator();
        const QChar ellipsis(0x2026);
        QStringList heads;
        if (const auto prefix = finder::prefixOf(files::nativePath(text()), files::homeFolder())) {
            heads << QStringLiteral("[%1] %2").arg(QString::fromStdString(prefix->full), ellipsis)
                  << QStringLiteral("[%1] %2").arg(QString::fromStdString(prefix->brief), ellipsis);
        }
        qsizetype first = 0;
        while (first < whole.size() && whole[first] == separator) ++first;
        const qsizetype second = whole.indexOf(separator, first);
        heads << (second > 0 ? whole.left(second + 1) : QString()) + ellipsis;
        // The file's own folder and name: the least of the end worth a head.
        const qsizetype folder = whole.lastIndexOf(separator, whole.lastIndexOf(separator) - 1);
        const qsizetype wanted = folder >= 0 ? whole.size() - folder : whole.size();
        for (const QString& head : std::as_const(heads)) {
            // The longest end that fits beside the head.
            qsizetype shortest = 0, longest = whole.size() - (head.size() - 1);
            while (shortest < longest) {
                const qsizetype middle = (shortest + longest + 1) / 2;
                if (metrics.horizontalAdvance(head + whole.right(middle)) <= room) shortest = middle;
                else longest = middle - 1;
            }
            if (shortest > 0 && (shortest >= wanted || &head == &heads.last())) return head + whole.right(shortest);
        }
        return metrics.elidedText(whole, Qt::ElideMiddle, room);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (text().isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), note_.isEmpty() ? wholeText() : wholeText() + u'\n' + note_, this, rect());
            return true;
        }
        return QLabel::event(event);
    }

private:
    QString note_;
};

}  // namespace app
