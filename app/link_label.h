// A label that answers a press of any mouse button at once, without waiting for the release.
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace app {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        emit pressed();
    }
};

}  // namespace app
