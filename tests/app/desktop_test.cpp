// The window on a player's desktop: a dark colour scheme, Qt's own dialogs, screen readers, files dropped from
// a file manager, and the keys of the year box.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <filesystem>

#include "app/desktop.h"
#include "app/start_up.h"
#include "window_fixture.h"

namespace {

using apptest::message;
using apptest::qpath;
using apptest::question;
using apptest::WindowTest;
using testsupport::SaveImage;
using Shown = app::Shown;
using ShownList = QList<Shown>;

// ---- colours ----

// Lightness as a screen shows it: the middle lightness of a control's place is its background (most of it),
// the one farthest from that its text.
struct Ink {
    // Median grey level (0 to 255, from qGray) of the region; the text takes up too little of a
    // control's place to move the median.
    int background;
    // Whichever extreme grey lies farther from the background. With equal distances the darkest
    // wins, because the comparison below is strict.
    int text;
};

// Needs an image with at least one pixel, since the median is read as grey[size/2]. Example:
// mostly 239 with some 0 and 250 pixels gives median 239; 0 lies 239 away and 250 lies 11 away, so
// the text is 0.
Ink inkOf(const QImage& image) {
    std::vector<int> grey;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) grey.push_back(qGray(image.pixel(x, y)));
    // nth_element places only the middle element correctly and leaves the rest in no set order,
    // which is enough because minmax_element scans them all.
    std::nth_element(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(grey.size() / 2), grey.end());
    const int background = grey[grey.size() / 2];
    const auto [darkest, lightest] = std::minmax_element(grey.begin(), grey.end());
    return {background, std::abs(*lightest - background) > std::abs(*darkest - background) ? *lightest : *darkest};
}

// Swaps the application palette for a dark one for the lifetime of the object, and puts the
// previous palette back on destruction so later tests in the process see the usual colours.
class DarkDesktop {
public:
    // The palette is saved before it is replaced, so the destructor can restore exactly what was
    // set before.
    DarkDesktop() : saved_(QApplication::palette()) {
        // A dark scheme as desktops set it: dark faces and bases, light texts.
        QPalette dark(QColor(0x32, 0x32, 0x32));
        // QPalette(QColor) derives every role from one button colour; base and the two text roles
        // are then set by hand to the dark-scheme values.
        dark.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
        dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(dark);
    }
    ~DarkDesktop() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// Every text-bearing control on every tab is grabbed as drawn under the dark palette and must
// still show dark ink on a light face.
TEST_F(WindowTest, UnderADarkSchemeTheWindowKeepsItsLightColours) {
    const DarkDesktop dark;
    SaveImage image;
    // Gives each record a distinct non-zero time, e.g. i=2 gives 62468 ms, so every time caption
    // holds text to measure.
    for (int i = 0; i < save::kRecordCount; ++i) image.record(i, 60000u + 1234u * static_cast<std::uint32_t>(i));
    auto window = startWith(image.year(4));
    window->show();
    int checked = 0;
    QStringList unreadable;
    // Each tab is made current before the grab, since controls on hidden tabs are not drawn into
    // the shot.
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
        window->tabs()->setCurrentIndex(tab);
        const QImage shot = window->grab().toImage();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(w);
            // Labels with a background of their own (the makers' colours) are drawn the same on any desktop.
            const bool text = (label && !label->text().isEmpty() && (!label->autoFillBackground() || label->objectName() == "Label30")) ||
                              qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QPushButton*>(w);
            // isVisibleTo(window) drops controls on tabs other than the current one, so each
            // control is measured only where it is drawn.
            if (!text || !w->isVisibleTo(window.get())) continue;
            // mapTo gives the control's origin in window coordinates, so the crop of the window
            // grab covers exactly that control.
            const Ink ink = inkOf(shot.copy(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size())));
            // Dark text on a light background, as designed: black on the button face has 239 of 255.
            if (ink.background < 200 || ink.background - ink.text < 100)
                unreadable << QStringLiteral("%1 (%2 on %3)").arg(w->objectName()).arg(ink.text).arg(ink.background);
            ++checked;
        }
    }
    // Joining all failures into one string compared with "" makes a single failure list every
    // unreadable control with its two grey levels.
    EXPECT_EQ(unreadable.join(QStringLiteral(", ")).toStdString(), "") << "texts hard to read";
    // The twelve times, four bests, the total, the year and the version tab's texts among them.
    EXPECT_GE(checked, 40);
}

// ---- Qt's own dialogs ----

TEST(QtTexts, StandardDialogsAndMenusSpeakJapanese) {
    // Without the translations loaded, every label check below would test Qt's built-in English
    // instead.
    ASSERT_TRUE(app::installQtTranslations());
    QFileDialog dialog;
    app::configureSaveFileDialog(dialog, QString(), QString());
    for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept, QFileDialog::Reject}) {
        const QString said = dialog.labelText(label);
        EXPECT_FALSE(said.isEmpty());
        // The pattern matches text made only of printable ASCII, space through tilde, so a label
        // written wholly in ASCII counts as untranslated.
        EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("^[ -~]*$")))) << said.toStdString() << " is not Japanese";
    }
    QLineEdit edit;
    edit.setText(QStringLiteral("4"));
    // createStandardContextMenu hands the menu to the caller; the unique_ptr deletes it at the end
    // of the test.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    ASSERT_FALSE(texts.isEmpty());
    // The English words are matched as substrings, with the ampersand accelerators as Qt's source
    // texts carry them.
    for (const char* english : {"Undo", "Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
        for (const QString& text : texts) EXPECT_FALSE(text.contains(QLatin1String(english))) << text.toStdString();
}

TEST(QtTexts, AStartReadsQtsWordsOnlyWhenAnEditMenuFirstNeedsThem) {
    // As a start leaves it: no translation of Qt's read yet.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>());
    app::installQtTranslationsWhenFirstNeeded();
    // translate returns the source text when no translator has it, which shows nothing was read at
    // this point.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    QLineEdit edit;
    edit.setText(QStringLiteral("4"));
    edit.show();
    // A keyboard-originated context menu event sent straight to the edit makes it build and show
    // its menu as a child, found just below.
    QContextMenuEvent opened(QContextMenuEvent::Keyboard, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&edit, &opened);
    QMenu* menu = edit.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    menu->close();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("^[ -~]*$")))) << text.toStdString() << " is not Japanese";
}

TEST(QtTexts, OwnFileDialogShowsItsColumnsAndSideBarWhole) {
    testsupport::TempDir dir;
    SaveImage().writeTo(dir / "DK4_save.dat");
    std::filesystem::create_directory(dir / "フォルダ");
    // Qt keeps the dialog's column widths in the user's settings; this dialog starts from none.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qpath(dir / "settings"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    app::configureSaveFileDialog(dialog, qpath(dir / "DK4_save.dat"), QString());
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(tree && sidebar);
    // The model lists the folder asynchronously; up to 5 s are allowed for both entries, the save
    // file and the folder, to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 2; }, 5000));

    // The view may still measure anew as the model fills in the entries' details: waited for until the
    // columns fit, up to a deadline, then said column by column.
    QHeaderView* header = tree->header();
    // True when every visible column is at least as wide as both its content and heading hints,
    // the columns together fit the viewport, and the side bar fits its widest place.
    const auto columnsFit = [&] {
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c) && (header->sectionSize(c) < static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c) ||
                                                header->sectionSize(c) < header->sectionSizeHint(c)))
                return false;
        return header->length() <= tree->viewport()->width() && sidebar->viewport()->width() >= sidebar->sizeHintForColumn(0);
    };
    (void)QTest::qWaitFor(columnsFit, 2000);
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        EXPECT_GE(header->sectionSize(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)) << "column " << c << " cuts its entries";
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c << " cuts its heading";
    }
    EXPECT_LE(header->length(), tree->viewport()->width()) << "the columns run past the view";
    EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForColumn(0)) << "the side bar cuts its places";
    dialog.reject();
}

// ---- screen readers ----

std::vector<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root) {
    // Breadth-first walk: the vector grows while it is read, so it is indexed rather than
    // iterated, as push_back would invalidate iterators. Null children are skipped.
    std::vector<QAccessibleInterface*> all{root};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int c = 0; c < all[i]->childCount(); ++c)
            if (QAccessibleInterface* child = all[i]->child(c)) all.push_back(child);
    return all;
}

TEST_F(WindowTest, EveryControlHasANameForScreenReaders) {
    auto window = startWith(SaveImage().year(4));
    window->show();
    const QList<QAccessible::Role> shown = {QAccessible::StaticText, QAccessible::Graphic, QAccessible::EditableText,
                                            QAccessible::SpinBox,    QAccessible::Link,    QAccessible::PushButton,
                                            QAccessible::CheckBox,   QAccessible::PageTab, QAccessible::MenuItem};
    for (QAccessibleInterface* i : accessibleTree(QAccessible::queryAccessibleInterface(window.get()))) {
        auto* widget = qobject_cast<QWidget*>(i->object());
        // A widget with a focus proxy hands its focus on, so the proxy is checked instead and the
        // widget itself is not required to have a name.
        const bool takesFocus = i->state().focusable && !(widget && widget->focusProxy());
        if (!takesFocus && !shown.contains(i->role())) continue;
        // Only for the failure message: the object's name where there is an object, else whatever
        // accessible name exists.
        const QString name = i->object() ? i->object()->objectName() : i->text(QAccessible::Name);
        EXPECT_FALSE(i->text(QAccessible::Name).isEmpty()) << "role " << i->role() << " " << name.toStdString();
    }

    // The year is a spin button 0..10 that reads back and answers the steps a screen reader offers.
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"));
    QAccessibleInterface* year = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->role(), QAccessible::SpinBox);
    EXPECT_EQ(year->text(QAccessible::Name), QStringLiteral("クリアした年"));
    EXPECT_EQ(year->text(QAccessible::Value), QStringLiteral("4"));
    ASSERT_NE(year->valueInterface(), nullptr);
    EXPECT_EQ(year->valueInterface()->currentValue().toInt(), 4);
    EXPECT_EQ(year->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(year->valueInterface()->maximumValue().toInt(), 10);
    ASSERT_NE(year->textInterface(), nullptr);
    EXPECT_EQ(year->textInterface()->text(0, year->textInterface()->characterCount()), QStringLiteral("4"));
    // The increase action steps the year from 4 to 5 through the same path as the arrows.
    year->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(window->yearArrows()->value(), 5);
    // Setting 12 through the value interface is clamped to the maximum, 10, and the edit box shows
    // the clamped value.
    year->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(edit->text(), QStringLiteral("10"));

    const char* arrows[][2] = {{"UpDown1Up", "1年ふやす"}, {"UpDown1Down", "1年へらす"}};
    for (const auto& [arrow, said] : arrows)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(arrow))->text(QAccessible::Name), QString::fromUtf8(said));

    // The link says where it goes and why, and opens the page when a screen reader presses it.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(window->label(QStringLiteral("Label30")));
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), app::text::kMakerAddress);
    EXPECT_EQ(link->text(QAccessible::Description), app::text::kMakerHint);
    // The catcher's "open" slot receives every http URL while the handler is set, so pressing the
    // link opens no browser.
    apptest::UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Unset before the check, so a failing expectation leaves no handler behind for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(app::text::kMakerAddress)});
}

// ---- files dropped on the window ----

std::unique_ptr<QMimeData> urlsData(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Drags the data over the window and drops it; true when the window took it.
bool dragAndDrop(QWidget* window, const QMimeData* data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
                 Qt::DropAction* done = nullptr) {
    // Both events use the window's centre, as a drop on the middle of the window would.
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // Acceptance of the enter event is kept and compared after the drop, so the cursor feedback
    // during the drag matches what the drop does.
    const bool welcome = enter.isAccepted();
    QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    if (done) *done = drop.dropAction();
    // Lets work the window queued in response to the drop run before the caller checks its
    // effects.
    QApplication::processEvents();
    EXPECT_EQ(welcome, drop.isAccepted()) << "the drag showed what the drop then did";
    return drop.isAccepted();
}

TEST_F(WindowTest, ADroppedSaveFileIsChosenAsTheOpenDialogChoosesIt) {
    auto window = startWith(SaveImage().record(0, 123456));
    const auto other = dir / "elsewhere" / "dk4_save.dat";
    std::filesystem::create_directory(dir / "elsewhere");
    SaveImage().record(0, 75123).writeTo(other);

    // A file manager offers a move; the save file is only named, never moved away.
    Qt::DropAction done = Qt::IgnoreAction;
    auto data = urlsData({QUrl::fromLocalFile(qpath(other))});
    // The drop carries both a URL and plain text naming the same file.
    data->setText(qpath(other));
    ASSERT_TRUE(dragAndDrop(window.get(), data.get(), Qt::CopyAction | Qt::MoveAction, &done));
    // Of the offered copy and move, the window takes copy, so a file manager leaves the file where
    // it is.
    EXPECT_EQ(done, Qt::CopyAction);
    EXPECT_EQ(window->pathLabel()->text(), qpath(other));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'15\"123"));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
    EXPECT_TRUE(std::filesystem::exists(other));

    // The next open dialog starts at the dropped file; a file that is no save file gets the load's message.
    app::Dialogs::queueFileName(std::nullopt);
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, qpath(other)}}));
    SaveImage(100).writeTo(dir / "short.dat");
    ASSERT_TRUE(dragAndDrop(window.get(), urlsData({QUrl::fromLocalFile(qpath(dir / "short.dat"))}).get()));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kNotASaveFile)});
    EXPECT_EQ(window->pathLabel()->text(), qpath(dir / "short.dat"));

    // Wherever it lands, the drop is the window's: the year box does not take the path as text.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* target = w;
        while (target && !target->acceptDrops()) target = target->parentWidget();
        EXPECT_EQ(target, window.get()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(window->close());
    // Closing the window writes the settings; the dropped path is the last entry, encoded as CP932
    // with CRLF.
    EXPECT_TRUE(readIni().endsWith("DAT=" + settings::profile::toCp932(qpath(dir / "short.dat")) + "\r\n"));
}

TEST_F(WindowTest, DropsOfAnythingButOneLocalFileAreRefusedAndChangeNothing) {
    auto window = startWith(SaveImage().record(0, 123456));
    SaveImage().record(0, 75123).writeTo(dir / "a.dat");
    SaveImage().record(0, 75123).writeTo(dir / "b.dat");
    const QUrl a = QUrl::fromLocalFile(qpath(dir / "a.dat"));
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions offered;
    };
    Case cases[] = {
        {"two files", urlsData({a, QUrl::fromLocalFile(qpath(dir / "b.dat"))}), Qt::CopyAction},
        {"a folder", urlsData({QUrl::fromLocalFile(qpath(dir.path()))}), Qt::CopyAction},
        {"a web address", urlsData({QUrl(QStringLiteral("https://example.com/DK4_save.dat"))}), Qt::CopyAction},
        {"a remote file", urlsData({QUrl(QStringLiteral("sftp://host/home/p/DK4_save.dat"))}), Qt::CopyAction},
        {"text only", std::make_unique<QMimeData>(), Qt::CopyAction},
        {"a file offered only for moving", urlsData({a}), Qt::MoveAction},
    };
    // Index 4 is the text-only case: a local path given as text, with no URL at all.
    cases[4].data->setText(qpath(dir / "a.dat"));
    for (const Case& c : cases) {
        EXPECT_FALSE(dragAndDrop(window.get(), c.data.get(), c.offered)) << c.what;
        EXPECT_EQ(window->pathLabel()->text(), qpath(savePath())) << c.what;
        EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("02'03\"456")) << c.what;
        // An empty last choice shows that no refused drop was recorded as chosen.
        EXPECT_EQ(window->lastChosenFile(), QString()) << c.what;
    }
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

// ---- the year box's keys ----

class YearBoxTest : public WindowTest {
protected:
    // The window is started with year 4 and tab 1 made current, then activated so key clicks and
    // focus reach the year box.
    void SetUp() override {
        WindowTest::SetUp();
        window = startWith(SaveImage().year(4));
        window->tabs()->setCurrentIndex(1);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit = window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }
    // Selecting everything first makes the typed text replace the old contents; an empty text is
    // typed as one Backspace over the selection.
    void type(const QString& text) {
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
        else QTest::keyClicks(edit, text);
    }
    std::unique_ptr<app::MainWindow> window;
    QLineEdit* edit = nullptr;
};

// Control shortcuts pressed while the year box has focus must reach the window's menu instead of
// the line edit, whose own keys include Ctrl+X for cut.
TEST_F(YearBoxTest, MenuShortcutsWinOverTheBoxsOwnKeys) {
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);  // the dialog, cancelled
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);  // a backup
    app::Dialogs::queueAnswer(false);
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);  // restore, declined
    app::Dialogs::queueAnswer(false);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);  // modify, declined
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, {}}, message(app::text::kBackupDone),
                                                    question(app::text::kRestoreQuestion), question(app::text::kModifyQuestion)}));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);  // 終了, not Cut
    // Ctrl+X closed the window and left the selected "4" uncut.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
    // The settings file written on closing starts with its window section.
    EXPECT_TRUE(readIni().startsWith("[Window]\r\n"));
}

TEST_F(YearBoxTest, WhenEditingEndsTheBoxShowsTheYearThatWillBeWritten) {
    struct Case {
        const char* typed;
        const char* ends;
        QString shown;
    };
    // Over 10 is clamped to 10 and below 0 to 0; text that is no number, or nothing, falls back to
    // the year held before (4); spaces around a number are ignored.
    const Case cases[] = {
        {"12", "Enter", "10"},      {"12", "focus leaves", "10"}, {"-3", "Enter", "0"},
        {"x", "Enter", "4"},        {"", "focus leaves", "4"},    {"12", "modify", "10"},
        {" 7 ", "Enter", "7"},
    };
    for (const Case& c : cases) {
        // Every case starts again from year 4, so the fallback cases show 4.
        window->yearArrows()->setValue(4);
        edit->setFocus();
        type(QString::fromLatin1(c.typed));
        const std::string ends = c.ends;
        if (ends == "Enter") {
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (ends == "focus leaves") {
            window->checkBox(QStringLiteral("SSS_Box"))->setFocus();
        } else {
            // A declined modify still ends the edit, so the box is corrected even though nothing
            // is written.
            app::Dialogs::queueAnswer(false);
            QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(app::Dialogs::takeShown(), ShownList{question(app::text::kModifyQuestion)});
        }
        EXPECT_EQ(edit->text(), c.shown) << c.typed << " then " << c.ends;
        EXPECT_EQ(window->yearArrows()->value(), c.shown.toInt()) << c.typed << " then " << c.ends;
    }
}

// ---- start-up ----

// The work held back for the first paint runs once, after it, and never before the window is shown.
TEST(StartUp, WhatWaitsForTheWindowStartsAfterItsFirstPaint) {
    // Counts paints, so the callback can record how many had happened when it ran.
    struct Counted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter(this).fillRect(rect(), Qt::white);
        }
    } window;
    window.resize(200, 100);
    window.show();
    int calls = 0;
    int paintsSeen = -1;
    // Registered right after show and before any events are processed, so no paint can have
    // happened yet.
    app::whenFirstDrawn(&window, [&] {
        ++calls;
        paintsSeen = window.paints;
    });
    EXPECT_EQ(calls, 0) << "ran at once, before any paint";
    // Polls every 10 ms for up to 2 s until the callback has run.
    for (QDeadlineTimer deadline(2000); calls == 0 && !deadline.hasExpired();) QTest::qWait(10);
    EXPECT_EQ(calls, 1);
    EXPECT_GE(paintsSeen, 1);
    // Hiding, showing and update cause more paints; the callback must still have run once only.
    window.hide();
    window.show();
    window.update();
    QTest::qWait(50);  // no second call: what is measured is that nothing comes
    EXPECT_EQ(calls, 1);
}

}  // namespace
