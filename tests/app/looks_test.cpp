// The window's fonts and style against what the desktop has.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "app/looks.h"

namespace {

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
