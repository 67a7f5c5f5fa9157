// The window as designed: every control with its object name, caption, place, font and colours, in tables that
// read like the design; each command's action with its caption and shortcut, and the button and menu item that
// trigger it. What the commands do is in main_window.cpp.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/accessible.h"
#include "app/desktop.h"
#include "app/errors.h"
#include "app/link_label.h"
#include "app/looks.h"
#include "app/path_label.h"
#include "app/texts.h"
#include "app/year_arrows.h"
#include "save/layout.h"

namespace app {
namespace {

// The client area under the menu bar, as designed.
constexpr int kClientWidth = 465;
constexpr int kClientHeight = 380;

struct Look {
    std::optional<QFont> font;
    QColor text;        // invalid: the window's
    QColor background;  // invalid: none of its own
};

// Controls on a tab that is not shown first are measured when their tab is first shown. Measuring a caption
// loads every font it is drawn in, and the tabs behind the first held up the window's appearance with fonts
// it does not show yet. Until then such a control keeps its designed size.
class MeasuredWhenShown : public QObject {
public:
    explicit MeasuredWhenShown(QWidget* page) : QObject(page) { page->installEventFilter(this); }
    void add(std::function<void()> measure) { pending_.push_back(std::move(measure)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show comes before the tab's first paint.
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            for (const auto& measure : std::exchange(pending_, {})) measure();
            deleteLater();
        }
        return false;
    }

private:
    std::vector<std::function<void()>> pending_;
};

// Measures now, or when the control's tab is first shown if its tab waits for that.
void measure(QWidget* control, std::function<void()> measureControl) {
    for (QObject* o = control; o; o = o->parent()) {
        for (QObject* child : o->children()) {
            if (auto* later = dynamic_cast<MeasuredWhenShown*>(child)) {
                later->add(std::move(measureControl));
                return;
            }
        }
    }
    measureControl();
}

// The design's sizes are what each caption takes in its Windows face. A face that runs wider (or taller) is
// made a little smaller until the control's caption fits its designed place again, so none is cut and none runs
// into the next. Every size tried loads a font of its own, so the search starts where the proportion points
// and steps from there to the largest size that fits (a caption never shrinks as its font grows), rather than
// down from the designed size one at a time; the least it goes to is three quarters of the design.
void shrinkUntilFits(QWidget* control, const std::function<int()>& needed, int room) {
    QFont font = control->font();
    const int designed = font.pixelSize();  // -1 for a font given in points: the design gives none
    const int need = needed();
    if (need <= room || designed <= 1) return;
    const int smallest = designed * 3 / 4;
    const auto neededAt = [&](int size) {
        font.setPixelSize(size);
        control->setFont(font);
        return needed();
    };
    int size = std::clamp(designed * room / need, smallest, std::max(smallest, designed - 1));
    if (neededAt(size) <= room) {
        while (size + 1 < designed && neededAt(size + 1) <= room) ++size;
    } else {
        while (size > smallest && neededAt(size - 1) > room) --size;
        if (size > smallest) --size;
    }
    font.setPixelSize(size);
    control->setFont(font);
}

template <typename Label = QLabel>
Label* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect rect, const Look& look = {}) {
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // a path or a time is never markup
    if (look.font) label->setFont(*look.font);
    QPalette palette = label->palette();
    if (look.text.isValid()) palette.setColor(QPalette::WindowText, look.text);
    if (look.background.isValid()) {
        palette.setColor(QPalette::Window, look.background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);
    label->setText(caption);
    label->setGeometry(rect);
    measure(label, [label, caption, rect] {
        if (!caption.isEmpty()) shrinkUntilFits(label, [label] { return label->sizeHint().width(); }, rect.width() + 1);
        const QSize hint = caption.isEmpty() ? QSize(0, label->fontMetrics().height()) : label->sizeHint();
        // A face that keeps more room above and below its letters than the design's grows the label as much up
        // as down, so that its text stays on the designed line and off the control below.
        const int height = std::max(rect.height(), hint.height());
        label->setGeometry(rect.x(), rect.y() - (height - rect.height()) / 2, std::max(rect.width(), hint.width()), height);
    });
    return label;
}

QFrame* makeLine(QWidget* parent, const char* name, QRect rect) {
    // A line along the bottom edge of the designed box.
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(rect.x(), rect.bottom() - 1, rect.width(), 2);
    return line;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect rect) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(rect);
    button->setAutoDefault(false);
    // The caption against the room the style leaves inside the button's frame.
    measure(button, [button] {
        QStyleOptionButton option;
        option.initFrom(button);
        const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        // The caption as drawn: each & that marks a key is not, and && is one &. A plain loop: a regular
        // expression here brought the whole expression engine and its compiled code into every start.
        const QString written = button->text();
        QString drawn;
        for (qsizetype i = 0; i < written.size(); ++i)
            if (written[i] != u'&' || (i + 1 < written.size() && written[i + 1] == u'&')) drawn += written[i];
        shrinkUntilFits(button, [button, drawn] { return button->fontMetrics().horizontalAdvance(drawn); }, room);
    });
    return button;
}

QFont gothic12() { return designFont(family::kGothic, 12); }

const QString kRowCaptions[3] = {QStringLiteral("１："), QStringLiteral("２："), QStringLiteral("３：")};

// One course's group: its line numbers and the labels of its records, course after course in the save's order.
struct CourseGroup {
    const char* name;
    QString caption;
    QRect rect;
    const char* rowLabels[save::kRecordsPerCourse];
    const char* recordLabels[save::kRecordsPerCourse];
};

// A course's name beside the total, and the label of its best.
struct TotalGroupLabel {
    const char* name;
    const char* caption;
    QPoint at;
    int width;
    const char* bestLabel;
};

struct Heading {
    const char* name;
    QString caption;
    QRect rect;
    QColor background;
    QColor text;
    QFont font;
};

struct CarBox {
    save::Car car;
    const char* name;
    const char* caption;
    QPoint at;
    int width;
};

// In tab order.
constexpr CarBox kCarBoxes[] = {
    {save::Car::Corolla, "COROLLA_Box", "COROLLA WRC", {5, 31}, 160},
    {save::Car::St205, "ST205_Box", "CELICA GT-FOUR ST205", {5, 47}, 160},
    {save::Car::St185, "ST185_Box", "CELICA GT-FOUR ST185", {5, 63}, 160},
    {save::Car::ImprezaWrc, "ImprezaWRC_Box", "Impreza WRC", {5, 107}, 100},
    {save::Car::Impreza555, "IMPREZA555_Box", "Impreza 555", {5, 123}, 100},
    {save::Car::Evo3, "EVO3_Box", "LANCER EVOLUTION III", {5, 167}, 160},
    {save::Car::Evo4, "EVO4_Box", "LANCER EVOLUTION IV", {5, 183}, 160},
    {save::Car::Evo, "EVO_Box", "LANCER EVOLUTION", {5, 199}, 160},
    {save::Car::Stratos, "STRA_Box", "STRATO'S", {173, 31}, 140},
    {save::Car::DeltaHf, "DELTAHF_Box", "DELTA HF integrale", {173, 47}, 140},
    {save::Car::Delta16v, "DELTA16V_Box", "DELTA integrale 16V", {173, 63}, 140},
    {save::Car::Rally037, "L037_Box", "037 RALLY", {173, 79}, 88},
    {save::Car::P306Maxi, "P306MAXI_Box", "306 MAXI", {173, 127}, 84},
    {save::Car::P106Maxi, "P106MAXI_Box", "106 MAXI", {173, 143}, 84},
    {save::Car::P205T16, "P205T16_Box", "205 turbo 16", {173, 159}, 92},
    {save::Car::Abarth131, "FIAT_Box", "131 ABARTH", {173, 199}, 100},
    {save::Car::Megane, "MEGANE_Box", "MAXI MEGANE", {329, 31}, 108},
    {save::Car::Alpine, "ALPINE_Box", "ALPINE A110", {329, 47}, 108},
    {save::Car::Kerolla, "Kerolla_Box", "KEROLLA WRC", {329, 87}, 97},
};

// Every car has exactly one box: the window's box of each car is found by the car, never by a name.
constexpr bool everyCarBoxedOnce() {
    std::array<int, save::kCarCount> boxes{};
    for (const CarBox& box : kCarBoxes) ++boxes[save::index(box.car)];
    for (const int n : boxes)
        if (n != 1) return false;
    return std::size(kCarBoxes) == save::kCarCount;
}
static_assert(everyCarBoxedOnce(), "each car needs exactly one check box");
constexpr int kCheckBoxHeight = 17;

// The page's columns of check boxes: a box may take the room up to the next column, or the page's edge.
constexpr int kColumnGap = 4;
int columnRoom(int x, int pageWidth) {
    int next = pageWidth;
    for (const CarBox& box : kCarBoxes)
        if (box.at.x() > x) next = std::min(next, box.at.x());
    return next - kColumnGap - x;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect rect) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(rect);
    // A car's name is never cut: where its face runs wider, the box takes the room its column has, and the
    // name is made smaller only where that is not enough.
    measure(box, [box, rect] {
        shrinkUntilFits(box, [box] { return box->sizeHint().width(); }, columnRoom(rect.x(), box->parentWidget()->width()));
        box->resize(std::max(rect.width(), box->sizeHint().width()), rect.height());
    });
    return box;
}

}  // namespace

void setCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->resize(label->sizeHint());
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    installAccessibleInterfaces();
    createActions();
    buildWindow();
}

// Copying the records and opening the address have their control alone: no menu item and no key.
void MainWindow::createActions() {
    const struct {
        QAction*& action;
        const char* name;
        QString caption;  // the menu item's; none for a command without one
        QKeySequence shortcut;
        void (MainWindow::*run)();
    } commands[] = {
        {chooseSaveFileAction_, "Open1", QStringLiteral("開く(&O)..."), Qt::CTRL | Qt::Key_O, &MainWindow::chooseSaveFile},
        {backUpAction_, "BackUp", QStringLiteral("バックアップ(&B)"), Qt::CTRL | Qt::Key_B, &MainWindow::backUp},
        {restoreAction_, "Restore", QStringLiteral("リストア(&R)"), Qt::CTRL | Qt::Key_R, &MainWindow::restore},
        {modifyAction_, "Kaizou", QStringLiteral("改造(&S)"), Qt::CTRL | Qt::Key_S, &MainWindow::modify},
        {copyRecordsAction_, "CopyRecords", QString(), {}, &MainWindow::copyRecords},
        {openAddressAction_, "OpenAddress", QString(), {}, &MainWindow::openAddress},
    };
    for (const auto& command : commands) {
        command.action = new QAction(command.caption, this);
        command.action->setObjectName(QString::fromLatin1(command.name));
        command.action->setShortcut(command.shortcut);
        // The error box at the command's edge.
        connect(command.action, &QAction::triggered, this, [this, run = command.run] { guarded(this, [&] { (this->*run)(); }); });
    }
    closeAction_ = new QAction(QStringLiteral("終了(&X)"), this);
    closeAction_->setObjectName(QStringLiteral("Exit1"));
    // Ctrl+Q quits every other program on a Linux desktop; the menu keeps showing the designed Ctrl+X.
    closeAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // The close writes the settings (closeEvent), with the error box of its own.
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::buildWindow() {
    // System menu and minimise only: the window has a fixed size and nothing to maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(text::kWindowCaption);
    // A window takes the application's icon; one built apart from the program (a test) draws its own.
    if (QApplication::windowIcon().isNull()) setWindowIcon(programIcon());
    setFont(windowFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    pathLabel_ = makeLabel<PathLabel>(client, "DatLabel", QString(), {8, 15, 0, 12});
    makeLine(client, "Bevel3", {0, 30, kClientWidth, 8});
    makeLine(client, "Bevel4", {0, 0, kClientWidth, 8});

    tabs_ = new QTabWidget(client);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    tabs_->setGeometry(8, 44, 449, 332);
    const struct {
        const char* name;
        QString caption;
        void (MainWindow::*build)(QWidget*);
    } pages[] = {
        {"TabSheet1", QStringLiteral("チャンピオンシップ理論値"), &MainWindow::buildRecordsTab},
        {"TabSheet2", QStringLiteral("使用車種選択"), &MainWindow::buildChoicesTab},
        {"TabSheet3", QStringLiteral("バージョン情報"), &MainWindow::buildVersionTab},
    };
    for (const auto& tab : pages) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(tab.name));
        if (&tab != &pages[0]) new MeasuredWhenShown(page);
        (this->*tab.build)(page);
        tabs_->addTab(page, tab.caption);
    }
    tabs_->setCurrentIndex(0);

    auto* open = makeButton(client, "datopen_button", QStringLiteral("Dk4_save.datはどこ?(&O)"), {328, 12, 133, 21});
    connect(open, &QPushButton::clicked, chooseSaveFileAction_, &QAction::trigger);
    // The path sizes itself to its text up to the open button, and no further.
    pathLabel_->setMaximumWidth(open->x() - pathLabel_->x() - 4);

    finishWindow(buildMenu());
    adjustSize();
    setFixedSize(sizeHint());
}

void MainWindow::buildRecordsTab(QWidget* page) {
    const CourseGroup groups[] = {
        {"GroupBox1", QStringLiteral("DESERT～砂～"), {13, 16, 120, 85}, {"Label12", "Label13", "Label14"},
         {"D1_Label", "D2_Label", "D3_Label"}},
        {"GroupBox2", QStringLiteral("MOUNTAIN～山～"), {141, 16, 120, 85}, {"Label20", "Label21", "Label22"},
         {"M1_Label", "M2_Label", "M3_Label"}},
        {"GroupBox3", QStringLiteral("SNOWY～雪～"), {13, 112, 120, 85}, {"Label23", "Label24", "Label25"},
         {"S1_Label", "S2_Label", "S3_Label"}},
        {"GroupBox4", QStringLiteral("RIVIERA～街～"), {141, 112, 120, 85}, {"Label26", "Label27", "Label28"},
         {"R1_Label", "R2_Label", "R3_Label"}},
    };
    static_assert(std::extent_v<decltype(groups)> == save::kCourseCount, "one group for each course");
    for (std::size_t c = 0; c < save::kCourseCount; ++c) {
        const CourseGroup& g = groups[c];
        auto* box = new QGroupBox(g.caption, page);
        box->setObjectName(QString::fromLatin1(g.name));
        box->setGeometry(g.rect);
        for (int row = 0; row < save::kRecordsPerCourse; ++row) {
            makeLabel(box, g.rowLabels[row], kRowCaptions[row], {12, 22 + 20 * row, 14, 12});
            recordLabels_[save::bestRecord(c) + static_cast<std::size_t>(row)] =
                makeLabel(box, g.recordLabels[row], QString(), {36, 22 + 20 * row, 0, 12}, {gothic12(), colour::kBlack, {}});
        }
    }

    auto* total = new QGroupBox(QStringLiteral("TOTAL～究極理論値～"), page);
    total->setObjectName(QStringLiteral("GroupBox5"));
    total->setGeometry(273, 16, 152, 181);
    const TotalGroupLabel courses[] = {
        {"Label15", "DESERT", {10, 22}, 36, "DBLabel"},
        {"Label16", "MOUNTAIN", {10, 50}, 48, "MBLabel"},
        {"Label17", "SNOWY", {10, 78}, 30, "SBLabel"},
        {"Label18", "RIVIERA", {10, 106}, 42, "RBLabel"},
    };
    static_assert(std::extent_v<decltype(courses)> == save::kCourseCount, "one best for each course");
    for (std::size_t c = 0; c < save::kCourseCount; ++c) {
        const TotalGroupLabel& n = courses[c];
        makeLabel(total, n.name, QString::fromLatin1(n.caption), {n.at, QSize(n.width, 12)}, {gothic12(), colour::kBlack, {}});
        bestLabels_[c] = makeLabel(total, n.bestLabel, QString(), {70, n.at.y(), 0, 12}, {gothic12(), colour::kBlack, {}});
    }
    auto* frame = new QFrame(total);
    frame->setObjectName(QStringLiteral("Bevel2"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(9, 129, 135, 4);
    makeLabel(total, "Label19", QStringLiteral("TOTAL"), {10, 140, 36, 12}, {designFont(family::kGothic, 12, true), colour::kBlack, {}});
    totalLabel_ = makeLabel(total, "TOTALLabel", QString(), {70, 140, 0, 12}, {gothic12(), colour::kRed, {}});
    auto* copy = makeButton(total, "CopyButton", QStringLiteral("コピーする。"), {14, 155, 120, 21});
    connect(copy, &QPushButton::clicked, copyRecordsAction_, &QAction::trigger);

    // Nothing ever fills this group; it stands as the game's ranking board does.
    auto* ranking = new QGroupBox(QStringLiteral("RANKING CHAMPIONSHIP"), page);
    ranking->setObjectName(QStringLiteral("GroupBox6"));
    ranking->setGeometry(12, 208, 413, 89);
}

void MainWindow::buildChoicesTab(QWidget* page) {
    const QFont arialBlack13 = designFont(family::kArialBlack, 13);
    const Heading headings[] = {
        {"Label1", QStringLiteral("TOYOTA"), {4, 7, 60, 18}, colour::kWhite, colour::kRed, arialBlack13},
        {"Label2", QStringLiteral("SUBARU"), {4, 83, 61, 18}, colour::kBlue, colour::kYellow, arialBlack13},
        {"Label3", QStringLiteral("MITSUBISHI"), {4, 143, 86, 18}, colour::kRed, colour::kWhite, arialBlack13},
        {"Label4", QStringLiteral("LANCIA"), {172, 7, 55, 18}, colour::kNavy, colour::kWhite, arialBlack13},
        {"Label6", QStringLiteral("PEUGEOT"), {172, 103, 69, 18}, colour::kNavy, colour::kWhite, arialBlack13},
        {"Label5", QStringLiteral("FIAT"), {172, 179, 33, 18}, colour::kNavy, colour::kWhite, arialBlack13},
        {"Label7", QStringLiteral("RENAULT"), {328, 7, 69, 18}, colour::kYellow, colour::kSilver, arialBlack13},
        {"Label8", QStringLiteral("全日本かえる連盟"), {328, 71, 105, 13}, colour::kWhite, colour::kBlack,
         designFont(family::kUIGothic, 13, true)},
        {"Label9", QStringLiteral("10YEAR MODE"), {327, 115, 95, 17}, colour::kOlive, colour::kYellow,
         designFont(family::kArialBlack, 12)},
    };
    for (const Heading& h : headings) makeLabel(page, h.name, h.caption, h.rect, {h.font, h.text, h.background});
    makeLabel(page, "Label10", QStringLiteral("クリアした年"), {330, 167, 62, 12});

    for (const CarBox& car : kCarBoxes)
        carBoxes_[save::index(car.car)] =
            makeCheckBox(page, car.name, QString::fromLatin1(car.caption), {car.at, QSize(car.width, kCheckBoxHeight)});
    superSsBox_ = makeCheckBox(page, "SSS_Box", QStringLiteral("Super SS"), {329, 139, 97, 17});

    auto* year = yearEdit_ = new QLineEdit(page);
    year->setObjectName(QStringLiteral("Edit_10Year"));
    year->setGeometry(328, 188, 29, 24);
    // An edit box lays out its text, and so loads its font, the moment it is given one: it gets its font when
    // its tab is first shown, as the captions there are measured then.
    // A face taller than the design's would leave the box drawing nothing at all.
    measure(year, [year] {
        year->setFont(designFont(family::kUIGothic, 16));
        const int frame = year->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, year);
        constexpr int kTextMargin = 1;  // the edit box's own, above and below its line
        shrinkUntilFits(year, [year] { return year->fontMetrics().height(); }, year->height() - 2 * (frame + kTextMargin));
    });
    QPalette palette = year->palette();
    palette.setColor(QPalette::Text, colour::kBlack);
    year->setPalette(palette);
    yearArrows_ = new YearArrows(page, year, 0, save::kYearMax);
    yearArrows_->setObjectName(QStringLiteral("UpDown1"));
    yearArrows_->setGeometry(357, 188, 15, 24);

    makeLine(page, "Bevel1", {4, 216, 433, 8});
    const struct {
        const char* name;
        QString caption;
        QRect rect;
        QAction* command;
    } buttons[] = {
        {"Save_Button", QStringLiteral("DK4_SAVE.datをバックアップ(&B)"), {12, 232, 200, 25}, backUpAction_},
        {"KaizouButton", QStringLiteral("改造する。(&S)"), {232, 232, 200, 25}, modifyAction_},
        {"RestoreButton", QStringLiteral("バックアップをリストア(&R)"), {12, 268, 200, 25}, restoreAction_},
    };
    for (const auto& b : buttons)
        connect(makeButton(page, b.name, b.caption, b.rect), &QPushButton::clicked, b.command, &QAction::trigger);
}

void MainWindow::buildVersionTab(QWidget* page) {
    auto* image = iconImage_ = new QLabel(page);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(programPixmap());
    image->setGeometry(64, 16, 32, 32);

    makeLabel(page, "Label29", QStringLiteral("みずたまぐるま"), {104, 20, 141, 27}, {designFont(family::kUIGothic, 27), colour::kNavy, {}});
    makeLabel(page, "Label31", QStringLiteral("Version " MIZU_VERSION), {256, 28, 81, 17}, {designFont(family::kArialBlack, 12), colour::kRed, {}});
    makeLabel(page, "Label11", text::kRightsNotice, {108, 56, 291, 17}, {designFont(family::kArialBlack, 12), colour::kBlack, {}});

    auto* link = new LinkLabel(page);
    link->setObjectName(QStringLiteral("Label30"));
    link->setTextFormat(Qt::PlainText);
    link->setFont(designFont(family::kArial, 13));
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, colour::kBlue);
    palette.setColor(QPalette::Window, designPalette().color(QPalette::Button));
    link->setPalette(palette);
    link->setAutoFillBackground(true);
    link->setText(text::kMakerAddress);
    link->setToolTip(text::kMakerHint);
    link->setGeometry(109, 84, 143, 16);
    measure(link, [link] { link->resize(std::max(143, link->sizeHint().width()), 16); });
    connect(link, &LinkLabel::pressed, openAddressAction_, &QAction::trigger);
}

QMenu* MainWindow::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("File1Menu"));
    file->menuAction()->setObjectName(QStringLiteral("File1"));
    file->addActions({chooseSaveFileAction_, backUpAction_, restoreAction_, modifyAction_});
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    file->addAction(closeAction_);
    return file;
}

void MainWindow::finishWindow(QMenu* fileMenu) {
    // The design's light colours whatever the desktop's scheme; message boxes and the file dialog are windows
    // of their own and follow the desktop.
    setPalette(designPalette());
    iconImage_->setAccessibleName(text::kIconName);
    yearEdit_->setAccessibleName(text::kYearName);
    // 終了 is Ctrl+X wherever the focus is, also in the year box (the window's one edit box), where Ctrl+X
    // would otherwise cut.
    yearEdit_->installEventFilter(new MenuKeysFirst(fileMenu, this));
    // A save file dropped from a file manager is chosen as the open dialog would choose it.
    new SaveFileDrop(this, [this](const QString& path) { guarded(this, [&] { loadFile(path); }); });
}

}  // namespace app
