// The year control: an edit box with an up-down pair of arrows beside it, the arrows stepping the year by one.
// The value is the number in the edit box, brought into the range.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace app {

class YearArrows : public QWidget {
    Q_OBJECT
public:
    YearArrows(QWidget* parent, QLineEdit* edit, int minimum, int maximum);

    // The number typed in the edit box, brought into the range; text that is no number counts as the last
    // value set.
    int value() const;
    // Brought into the range and shown in the edit box.
    void setValue(int value);
    // Puts the value back into the edit box, so what is shown is what a command will use.
    void showValue();
    void stepBy(int steps);  // no wrap at either end

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    // The control an edit box is attached to, if any.
    static YearArrows* of(const QObject* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Screen readers hear the year change, however it changed.
    void announceValue();

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
    int last_;
};

}  // namespace app
