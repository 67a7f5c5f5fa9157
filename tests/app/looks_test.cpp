// The window's fonts and style against what the desktop has.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "app/looks.h"

namespace {

QImage drawn(QStyle* style, const QString& title, bool checkable, int fontPixels) {
    QGroupBox box(title);
    box.setCheckable(checkable);
    QFont font = box.font();
    font.setPixelSize(fontPixels);
    box.setFont(font);
    box.setStyle(style);
    box.resize(120, 85);
    return box.grab().toImage();
}

// The group box frame is drawn from pixels the program carries, not from Fusion's image file: the same pixels,
// with and without a title, checkable or not, under a title lower than the check box and one taller.
TEST(WindowStyle, DrawsGroupBoxFramesAsFusionDoes) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const std::unique_ptr<QStyle> ours(app::newWindowStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const struct {
        QString title;
        bool checkable;
        int fontPixels;
    } boxes[] = {
        {QStringLiteral("DESERT～砂～"), false, 12}, {QString(), false, 12}, {QString(), true, 12},
        {QStringLiteral("TOTAL～究極理論値～"), false, 24},
    };
    for (const auto& b : boxes) {
        EXPECT_EQ(drawn(ours.get(), b.title, b.checkable, b.fontPixels), drawn(fusion.get(), b.title, b.checkable, b.fontPixels))
            << b.title.toStdString() << ' ' << b.checkable << ' ' << b.fontPixels;
    }
}

#ifndef Q_OS_WIN
// Where the Windows fonts are not installed, each is drawn in the installed font of the same widths.
TEST(DesignFonts, AreDrawnInTheirInstalledSubstitutes) {
    const struct {
        const QString& design;
        const char* windowsName;
        const char* drawnIn;
    } fonts[] = {
        {app::family::kPGothic, "MS PGothic", "IPAPGothic"}, {app::family::kUIGothic, "MS UI Gothic", "IPAPGothic"},
        {app::family::kGothic, "MS Gothic", "IPAGothic"},    {app::family::kArial, "Arial", "Liberation Sans"},
        {app::family::kArialBlack, "Arial Black", "Liberation Sans"},
    };
    for (const auto& f : fonts) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(f.windowsName))) continue;  // drawn in itself
        EXPECT_EQ(QFontInfo(app::designFont(f.design, 12)).family(), QString::fromLatin1(f.drawnIn)) << f.windowsName;
    }
}
#endif

}  // namespace
