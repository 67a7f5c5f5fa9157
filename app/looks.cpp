#include "app/looks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QResource>
#include <QStyleOption>
#include <algorithm>
#include <qdrawutil.h>

#include "resources/mizutamaguruma.xpm"

namespace app {

namespace {

// The design names Windows faces. Where one is missing, the window is drawn in the first installed face of a list
// that starts with the faces of the same widths: IPA's gothics keep those of the MS gothics, Liberation Sans and
// Arimo those of Arial. Arial Black has no true twin, so its labels are drawn in the heaviest weight of the face
// that stands in and given room. A Windows without the Japanese supplemental fonts has Yu Gothic UI and Meiryo
// in their place; under Wine the desktop's own faces are what there is.
struct Face {
    const QString& design;
    QString english;  // the design family's name in the font database, which lists each family once
    QStringList instead;
};

const Face* faceFor(const QString& family) {
    static const QString pgothic = QStringLiteral("IPAPGothic"), gothic = QStringLiteral("IPAGothic"),
                         vlPGothic = QStringLiteral("VL PGothic"), vlGothic = QStringLiteral("VL Gothic"),
                         noto = QStringLiteral("Noto Sans CJK JP"), notoMono = QStringLiteral("Noto Sans Mono CJK JP"),
                         liberation = QStringLiteral("Liberation Sans"), arimo = QStringLiteral("Arimo");
#ifdef Q_OS_WIN
    static const QString yuGothic = QStringLiteral("Yu Gothic UI"), meiryoUI = QStringLiteral("Meiryo UI"),
                         meiryo = QStringLiteral("Meiryo");
    static const Face faces[] = {
        {family::kPGothic, QStringLiteral("MS PGothic"), {yuGothic, meiryoUI, meiryo, pgothic, vlPGothic, noto}},
        {family::kUIGothic, QStringLiteral("MS UI Gothic"), {QStringLiteral("MS PGothic"), yuGothic, meiryoUI, meiryo, pgothic, vlPGothic, noto}},
        {family::kGothic, QStringLiteral("MS Gothic"), {QStringLiteral("BIZ UDGothic"), yuGothic, meiryo, gothic, vlGothic, notoMono, noto}},
        {family::kArial, QStringLiteral("Arial"), {liberation, arimo}},
        {family::kArialBlack, QStringLiteral("Arial Black"), {QStringLiteral("Arial"), liberation, arimo}},
    };
#else
    static const Face faces[] = {
        {family::kPGothic, QStringLiteral("MS PGothic"), {pgothic, vlPGothic, noto}},
        {family::kUIGothic, QStringLiteral("MS UI Gothic"), {pgothic, vlPGothic, noto}},
        {family::kGothic, QStringLiteral("MS Gothic"), {gothic, vlGothic, notoMono, noto}},
        {family::kArial, QStringLiteral("Arial"), {liberation, arimo}},
        {family::kArialBlack, QStringLiteral("Arial Black"), {liberation, arimo}},
    };
#endif
    for (const Face& f : faces)
        if (f.design == family) return &f;
    return nullptr;
}

bool listed(const QStringList& installed, const QString& name) {
    return !name.isEmpty() && installed.contains(name, Qt::CaseInsensitive);
}

// The design's own face where it is installed (on Linux too, where the Windows fonts can be), else the first
// installed face of its list. One look at the list of installed families: asking the database about each name
// costs a fontconfig match of its own. Where none is installed, Linux asks for the first of the list, which the
// desktop's font configuration may still map to a face of its own; Windows asks for the design's name, which
// the system maps as it maps it for every program.
QString familyToAskFor(const QString& family) {
    const Face* face = faceFor(family);
    if (!face) return family;
    static const QStringList installed = QFontDatabase::families();
    const auto has = [](const QString& name) { return listed(installed, name); };
    if (has(face->design) || has(face->english)) return family;
    for (const QString& instead : face->instead)
        if (has(instead)) return instead;
#ifdef Q_OS_WIN
    return family;
#else
    return face->instead.first();
#endif
}

#ifndef Q_OS_WIN
// The portable bundle carries IPA's gothics for a system that has no Japanese face at all, where every text
// would be a row of boxes: registered only there. Where a gothic the window asks for is installed (the design's
// or one of its list) the list of names every start reads settles it; only without one are the faces asked
// which scripts they cover, which makes the font database read every face's details.
void addBundledFontsWhereNoFaceIsJapanese() {
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/mizutamaguruma/fonts"));
    if (!folder.exists()) return;
    const QStringList installed = QFontDatabase::families();
    const auto has = [&](const QString& name) { return listed(installed, name); };
    for (const QString* gothic : {&family::kPGothic, &family::kUIGothic, &family::kGothic}) {
        const Face* f = faceFor(*gothic);
        if (has(f->design) || has(f->english) || std::any_of(f->instead.begin(), f->instead.end(), has)) return;
    }
    if (!QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) return;
    for (const QFileInfo& font : folder.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(font.filePath());
}
#endif

}  // namespace

void installFontSubstitutes() {
#ifndef Q_OS_WIN
    addBundledFontsWhereNoFaceIsJapanese();
    for (const QString* design : {&family::kPGothic, &family::kUIGothic, &family::kGothic, &family::kArial, &family::kArialBlack}) {
        // The Windows names stay understood, for anything that asks for them. A face of the list gets no
        // substitutes of its own: a family that has any makes Qt look up the fallback fonts of every script it
        // draws at once, a fontconfig sort each, where it otherwise asks only when a character is missing.
        QFont::insertSubstitutions(*design, faceFor(*design)->instead);
    }
#endif
}

QFont designFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(familyToAskFor(family));
    font.setPixelSize(pixelHeight);
    if (family == family::kArialBlack) font.setWeight(QFont::Black);
    else if (bold) font.setBold(true);
    return font;
}

QFont windowFont() { return designFont(family::kPGothic, 12); }

QPalette designPalette() {
    // Light grey faces, black texts, white edit boxes: the colours Qt itself draws with on a desktop without a
    // colour scheme of its own, as in the README's pictures. Every role is set, so none comes from the desktop.
    struct Row {
        QPalette::ColorRole role;
        QRgb normal;
        QRgb disabled;
    };
    static const Row rows[] = {
        {QPalette::WindowText, 0xFF000000, 0xFFBEBEBE}, {QPalette::Button, 0xFFEFEFEF, 0xFFEFEFEF},
        {QPalette::Light, 0xFFFFFFFF, 0xFFFFFFFF},      {QPalette::Midlight, 0xFFCACACA, 0xFFCACACA},
        {QPalette::Dark, 0xFF9F9F9F, 0xFFBEBEBE},       {QPalette::Mid, 0xFFB8B8B8, 0xFFB8B8B8},
        {QPalette::Text, 0xFF000000, 0xFFBEBEBE},       {QPalette::BrightText, 0xFFFFFFFF, 0xFFFFFFFF},
        {QPalette::ButtonText, 0xFF000000, 0xFFBEBEBE}, {QPalette::Base, 0xFFFFFFFF, 0xFFEFEFEF},
        {QPalette::Window, 0xFFEFEFEF, 0xFFEFEFEF},     {QPalette::Shadow, 0xFF767676, 0xFFB1B1B1},
        {QPalette::Highlight, 0xFF308CC6, 0xFF919191},  {QPalette::HighlightedText, 0xFFFFFFFF, 0xFFFFFFFF},
        {QPalette::Link, 0xFF0000FF, 0xFF0000FF},       {QPalette::LinkVisited, 0xFFFF00FF, 0xFFFF00FF},
        {QPalette::AlternateBase, 0xFFF7F7F7, 0xFFF7F7F7}, {QPalette::ToolTipBase, 0xFFFFFFDC, 0xFFFFFFDC},
        {QPalette::ToolTipText, 0xFF000000, 0xFF000000}, {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    QPalette palette;
    for (const Row& row : rows) {
        palette.setColor(QPalette::Active, row.role, QColor::fromRgba(row.normal));
        palette.setColor(QPalette::Inactive, row.role, QColor::fromRgba(row.normal));
        palette.setColor(QPalette::Disabled, row.role, QColor::fromRgba(row.disabled));
    }
    return palette;
}

namespace {

// The frame the Fusion style draws around a group box, cut down to its corners and one pixel of each edge and of
// the inside, which it stretches: all are uniform. Fusion reads it from a PNG file, and reading an image file
// loads every image format plugin installed, before the window's first paint.
constexpr int kGroupBoxFrameSide = 13;
constexpr int kGroupBoxFrameMargin = 6;
constexpr QRgb kGroupBoxFrame[kGroupBoxFrameSide * kGroupBoxFrameSide] = {
        0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
        0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
        0x00FFFFFF, 0x0D272727, 0x345D5D5D, 0x346C6C6C, 0x32757575, 0x32757575, 0x32757575,
        0x32757575, 0x32757575, 0x32757575, 0x346C6C6C, 0x37666666, 0x0C151515,
        0x00FFFFFF, 0x39626262, 0x1F5A5A5A, 0x0A000000, 0x08000000, 0x07000000, 0x07000000,
        0x07000000, 0x07000000, 0x08000000, 0x0A000000, 0x1E5E5E5E, 0x355B5B5B,
        0x00FFFFFF, 0x346C6C6C, 0x09000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x09000000, 0x346C6C6C,
        0x00FFFFFF, 0x32757575, 0x08000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x08000000, 0x32757575,
        0x00FFFFFF, 0x32757575, 0x07000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x07000000, 0x32757575,
        0x00FFFFFF, 0x32757575, 0x07000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x07000000, 0x32757575,
        0x00FFFFFF, 0x32757575, 0x07000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x07000000, 0x32757575,
        0x00FFFFFF, 0x32757575, 0x07000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x07000000, 0x32757575,
        0x00FFFFFF, 0x32757575, 0x08000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x08000000, 0x32757575,
        0x00FFFFFF, 0x346C6C6C, 0x09000000, 0x03000000, 0x03000000, 0x03000000, 0x03000000,
        0x03000000, 0x03000000, 0x03000000, 0x03000000, 0x09000000, 0x346C6C6C,
        0x00FFFFFF, 0x355B5B5B, 0x1E5E5E5E, 0x0A000000, 0x08000000, 0x07000000, 0x07000000,
        0x07000000, 0x07000000, 0x08000000, 0x0A000000, 0x1F5A5A5A, 0x39626262,
        0x00FFFFFF, 0x0C151515, 0x37666666, 0x346C6C6C, 0x32757575, 0x32757575, 0x32757575,
        0x32757575, 0x32757575, 0x32757575, 0x346C6C6C, 0x345D5D5D, 0x0D272727,
};

class WindowStyle : public QProxyStyle {
public:
    explicit WindowStyle(QStyle* base) : QProxyStyle(base) {
        fusion_ = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        // The menu bar's button for menus that do not fit is never shown: the bar holds one menu. Its image
        // is read as a file, and reading one loads every image format plugin installed.
        if (icon == SP_ToolBarHorizontalExtensionButton && qobject_cast<const QMenuBar*>(widget)) return QIcon();
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox || !fusion_) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Fusion's own rule for where the frame starts, so that it lands where Fusion would put it: below the title
        // or the check box, whichever is taller, or near the top of a box with neither.
        constexpr int kBelowTitle = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        const bool untitled = box && !box->isCheckable() && box->title().isEmpty();
        const int top = untitled ? kBelowTitle
                                 : std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) + kBelowTitle;
        if (frame_.isNull()) {
            const QImage image(reinterpret_cast<const uchar*>(kGroupBoxFrame), kGroupBoxFrameSide, kGroupBoxFrameSide,
                               kGroupBoxFrameSide * static_cast<int>(sizeof(QRgb)), QImage::Format_ARGB32);
            frame_ = QPixmap::fromImage(image);
        }
        const int m = kGroupBoxFrameMargin;
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(m, m, m, m), frame_);
    }

private:
    bool fusion_ = false;
    mutable QPixmap frame_;
};

}  // namespace

QStyle* newWindowStyle(QStyle* base) { return new WindowStyle(base); }

void installStyle() { QApplication::setStyle(newWindowStyle()); }

QPixmap programPixmap() { return QPixmap(mizutamaguruma_xpm); }

QIcon programIcon() {
    // The designed 32-pixel picture, and the same wheel drawn at the sizes a window's own icon is shown at
    // (title bar, task bar), also at twice the density, so no size is an enlargement of the 32 one. Larger
    // pictures come from the desktop entry's SVG; a 128-pixel one here cost the start-up more than all the
    // others together, as every size is handed to the X server when the window appears. The sizes are kept
    // as plain pixels: reading an image file of any format loaded every image format plugin installed.
    QIcon icon(programPixmap());
    for (int size : {16, 24, 48, 64}) {
        const QByteArray pixels = QResource(QStringLiteral(":/icons/mizutamaguruma-%1.rgba").arg(size)).uncompressedData();
        if (pixels.size() != size * size * 4) continue;
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, size * 4, QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace app
