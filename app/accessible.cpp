#include "app/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>

#include "app/link_label.h"
#include "app/year_arrows.h"

namespace app {
namespace {

// The year's edit box with its arrows is one spin button to a screen reader: "クリアした年, 4", range 0 to 10,
// stepped with the increase and decrease actions, and still a text that can be read and edited.
class YearBoxAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
public:
    YearBoxAccessible(QLineEdit* edit, YearArrows* arrows) : QAccessibleWidget(edit, QAccessible::SpinBox), arrows_(arrows) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return edit()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !edit()->isReadOnly();
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override {
        if (!arrows_) return;
        if (name == increaseAction()) arrows_->stepBy(1);
        else if (name == decreaseAction()) arrows_->stepBy(-1);
        else QAccessibleWidget::doAction(name);
    }

    // The value: the position a modify would write.
    QVariant currentValue() const override { return arrows_ ? arrows_->value() : QVariant(); }
    void setCurrentValue(const QVariant& value) override {
        if (arrows_) arrows_->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return arrows_ ? arrows_->maximum() : QVariant(); }
    QVariant minimumValue() const override { return arrows_ ? arrows_->minimum() : QVariant(); }
    QVariant minimumStepSize() const override { return 1; }

    // The text, as the edit box holds it.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !edit()->hasSelectedText()) return;
        *start = edit()->selectionStart();
        *end = *start + static_cast<int>(edit()->selectedText().size());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { edit()->setSelection(start, end - start); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override { edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return edit()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = edit()->text();
        if (offset < 0 || offset >= shown.size()) return {};
        const QFontMetrics metrics = edit()->fontMetrics();
        // The box shows one or two digits from its left edge, on one line centred in its height.
        const QRect inside = edit()->contentsRect();
        const int left = inside.left() + 2 + metrics.horizontalAdvance(shown.left(offset));
        const int top = inside.top() + (inside.height() - metrics.height()) / 2;
        const QRect local(left, top, metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override { return edit()->cursorPositionAt(edit()->mapFromGlobal(point)); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    QPointer<YearArrows> arrows_;
};

// The link on the version tab: its address as the name, its hint as the description, and a press action that
// opens the page as a mouse press does.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const auto* link = static_cast<LinkLabel*>(widget());
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty()) said = link->text();
        if (t == QAccessible::Description && said.isEmpty()) said = link->toolTip();
        return said;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) emit static_cast<LinkLabel*>(widget())->pressed();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        if (YearArrows* arrows = YearArrows::of(edit)) return new YearBoxAccessible(edit, arrows);
    if (auto* link = qobject_cast<LinkLabel*>(object)) return new LinkAccessible(link);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

}  // namespace app
