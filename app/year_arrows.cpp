/*
 * Pairs a line edit with up and down arrow buttons so the edit's text holds an integer kept within
 * minimum and maximum. The value is read from the text on each use, and last_ stands in when the
 * text is not a number. Buttons and Up/Down keys, caught by an event filter on the edit, both go
 * through stepBy and setValue. The control stores itself as a property on the edit so of() can
 * find it from the edit alone. Screen readers are told of each change.
 */
#include "app/year_arrows.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "app/texts.h"

namespace app {
namespace {
// Property on the edit that points back to its control; of() reads it.
constexpr const char* kAttachedProperty = "app_upDown";
}  // namespace

YearArrows::YearArrows(QWidget* parent, QLineEdit* edit, int minimum, int maximum)
    : QWidget(parent), edit_(edit), minimum_(minimum), maximum_(maximum), last_(minimum) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("UpDown1Up"));
    down_->setObjectName(QStringLiteral("UpDown1Down"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(text::kYearUpName);
    down_->setAccessibleName(text::kYearDownName);
    for (QToolButton* b : {up_, down_}) {
        // The buttons take no focus, so keyboard focus stays in the edit while auto-repeat steps
        // for as long as a button is held.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    edit_->installEventFilter(this);
    edit_->setProperty(kAttachedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int typed = text.trimmed().toInt(&ok);
        // With range 0 to 10, typing 12 sets last_ to 10 but leaves "12" shown until editing
        // finishes; text that is not a number leaves last_ as it was.
        if (ok) last_ = std::clamp(typed, minimum_, maximum_);
        announceValue();
    });
    // Typed "12" is written as 10: once the player is done typing, the box says so.
    connect(edit_, &QLineEdit::editingFinished, this, &YearArrows::showValue);
    setValue(minimum);
}

int YearArrows::value() const {
    bool ok = false;
    const int typed = edit_->text().trimmed().toInt(&ok);
    return ok ? std::clamp(typed, minimum_, maximum_) : last_;
}

void YearArrows::setValue(int value) {
    last_ = std::clamp(value, minimum_, maximum_);
    const QString shown = QString::number(last_);
    // An unchanged text is neither rewritten nor announced again.
    if (edit_->text() == shown) return;
    edit_->setText(shown);
    announceValue();
}

void YearArrows::showValue() { setValue(value()); }

YearArrows* YearArrows::of(const QObject* edit) {
    return edit ? qobject_cast<YearArrows*>(edit->property(kAttachedProperty).value<QObject*>()) : nullptr;
}

void YearArrows::announceValue() {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(edit_, value());
    QAccessible::updateAccessibility(&event);
}

// Clamping happens in setValue: at maximum 10, stepBy(1) stays at 10.
void YearArrows::stepBy(int steps) { setValue(value() + steps); }

bool YearArrows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from reaching the edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void YearArrows::resizeEvent(QResizeEvent*) {
    // An odd height goes to the lower button: a height of 21 gives 10 above and 11 below.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace app
