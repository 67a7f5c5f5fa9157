// The year control: an edit box with an up-down pair of arrows beside it, the arrows stepping the year by one.
// The position is the number in the edit box, brought into the range.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace app {

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QWidget* parent, QLineEdit* associate, int minimum, int maximum);

    // The number typed in the edit box, brought into the range; text that is no number counts as the last
    // position set.
    int position() const;
    // Brought into the range and shown in the edit box.
    void setPosition(int position);
    // Puts the position back into the edit box, so what is shown is what a command will use.
    void showPosition();
    void stepBy(int steps);  // no wrap at either end

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    // The control an edit box is attached to, if any.
    static UpDown* of(const QObject* associate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Screen readers hear the year change, however it changed.
    void announceValue();

    QLineEdit* associate_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
    int last_;
};

}  // namespace app
