// Every caption of the window whole, in whatever face the system draws it: each is measured here against the
// room its control gives it, and the controls against each other. CTest runs this once more under each
// Japanese face players have, with only that face installed (MIZU_FACE names it).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include "window_fixture.h"

namespace apptest {
namespace {

// What is drawn of a caption: its mnemonic marks are not.
QString drawnText(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

// The room the style leaves a button's caption: beside the check box's mark, or inside the button's frame.
int captionRoom(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
    const QRect room = button->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                                       &option, button);
    return room.width();
}

struct Caption {
    QWidget* control;
    QString text;
};

class Captions : public WindowTest {};

TEST_F(Captions, FitTheirControlsAndRunIntoNoOther) {
    // The widest records and year there are.
    testsupport::SaveImage image;
    for (int record = 0; record < static_cast<int>(save::kRecordCount); ++record) image.record(record, 0x999999);
    auto window = startWith(image.year(10));
    window->show();
    auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    if (QFontInfo(window->font()).family().isEmpty()) GTEST_SKIP() << "this platform (" << QGuiApplication::platformName().toStdString() << ") draws in no face of the system's: " << window->font().family().toStdString();
    const QString face = qEnvironmentVariable("MIZU_FACE");
    if (!face.isEmpty()) {
        // Proof that the run measures the face it was started for, not the one the machine happens to have.
        EXPECT_EQ(QFontInfo(window->findChild<QPushButton*>(QStringLiteral("datopen_button"))->font()).family(), face);
    }
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QWidget* page = tabs->widget(tab);
        QCoreApplication::processEvents();
        QList<Caption> captions;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            const QString text = drawnText(button->text());
            EXPECT_LE(button->fontMetrics().horizontalAdvance(text), captionRoom(button)) << text.toStdString() << " is cut";
            captions.append({button, text});
        }
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString() << " is cut";
            captions.append({label, label->text()});
        }
        for (QGroupBox* box : page->findChildren<QGroupBox*>()) {
            if (box->title().isEmpty()) continue;
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()), box->width() - 16) << box->title().toStdString() << " is cut";
        }
        // Side by side in one parent, no caption's control reaches into another's (the design stacks its check
        // boxes a pixel into each other), nor past its parent's edge.
        for (const Caption& c : captions) {
            EXPECT_TRUE(c.control->parentWidget()->rect().contains(c.control->geometry()))
                << c.text.toStdString() << " runs past the edge";
            for (const Caption& other : captions) {
                if (&other == &c || other.control->parentWidget() != c.control->parentWidget()) continue;
                EXPECT_FALSE(c.control->geometry().adjusted(0, 1, 0, -1).intersects(other.control->geometry().adjusted(0, 1, 0, -1)))
                    << c.text.toStdString() << " runs into " << other.text.toStdString() << " " << c.control->geometry().y() << "+" << c.control->geometry().height() << " x" << c.control->geometry().x() << "+" << c.control->geometry().width();
            }
        }
    }
    // The open button above the tabs.
    auto* open = window->findChild<QPushButton*>(QStringLiteral("datopen_button"));
    EXPECT_LE(open->fontMetrics().horizontalAdvance(drawnText(open->text())), captionRoom(open)) << "the open button is cut";

    // The year box draws its year: a face too tall for the box leaves it blank.
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* year = window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"));
    ASSERT_FALSE(year->text().isEmpty());
    const QImage drawn = year->grab().toImage();
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 4; x < drawn.width() - 4; ++x) dark += qGray(drawn.pixel(x, y)) < 96;
    EXPECT_GT(dark, 10) << "the year box draws no year";
}

}  // namespace
}  // namespace apptest
