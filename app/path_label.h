// The save path's label. A Proton prefix's path runs far past the room left of the open button, and its end
// (which prefix, which game) is what tells one save file from another: a path that does not fit is drawn with
// its middle left out, and the whole of it is in the tooltip. Its text is always the whole path.
#pragma once

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace app {

class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // What is drawn: the text, elided in the middle to the label's width.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (text().isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), text(), this, rect());
            return true;
        }
        return QLabel::event(event);
    }
};

}  // namespace app
