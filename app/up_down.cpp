#include "app/up_down.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "app/texts.h"

namespace app {
namespace {
constexpr const char* kAttachedProperty = "app_upDown";
}  // namespace

UpDown::UpDown(QWidget* parent, QLineEdit* associate, int minimum, int maximum)
    : QWidget(parent), associate_(associate), minimum_(minimum), maximum_(maximum), last_(minimum) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("UpDown1Up"));
    down_->setObjectName(QStringLiteral("UpDown1Down"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(text::kYearUpName);
    down_->setAccessibleName(text::kYearDownName);
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    associate_->installEventFilter(this);
    associate_->setProperty(kAttachedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    connect(associate_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int typed = text.trimmed().toInt(&ok);
        if (ok) last_ = std::clamp(typed, minimum_, maximum_);
        announceValue();
    });
    // Typed "12" is written as 10: once the player is done typing, the box says so.
    connect(associate_, &QLineEdit::editingFinished, this, &UpDown::showPosition);
    setPosition(minimum);
}

int UpDown::position() const {
    bool ok = false;
    const int typed = associate_->text().trimmed().toInt(&ok);
    return ok ? std::clamp(typed, minimum_, maximum_) : last_;
}

void UpDown::setPosition(int position) {
    last_ = std::clamp(position, minimum_, maximum_);
    const QString shown = QString::number(last_);
    if (associate_->text() == shown) return;
    associate_->setText(shown);
    announceValue();
}

void UpDown::showPosition() { setPosition(position()); }

UpDown* UpDown::of(const QObject* associate) {
    return associate ? qobject_cast<UpDown*>(associate->property(kAttachedProperty).value<QObject*>()) : nullptr;
}

void UpDown::announceValue() {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(associate_, position());
    QAccessible::updateAccessibility(&event);
}

void UpDown::stepBy(int steps) { setPosition(position() + steps); }

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace app
