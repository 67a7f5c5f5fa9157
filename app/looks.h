// Fonts, icon and colours of the window.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

class QStyle;

namespace app {

// The design names Windows fonts; elsewhere they are mapped once to installed fonts of the same widths. Where
// no installed face covers Japanese, the faces the portable bundle carries beside the program are added first.
void installFontSubstitutes();

// The window's own font: "ＭＳ Ｐゴシック", 12 pixels high.
QFont windowFont();
QFont designFont(const QString& family, int pixelHeight, bool bold = false);

// The window's colours were chosen against a light button face: black, navy and red texts on grey, black on a
// white edit box. The main window keeps them under any desktop scheme; dialogs follow the desktop.
QPalette designPalette();

// The desktop's style, less what the window never shows; the style on base, or on the desktop's when none.
void installStyle();
QStyle* newWindowStyle(QStyle* base = nullptr);

QIcon programIcon();
QPixmap programPixmap();

namespace family {
inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kUIGothic = QStringLiteral("MS UI Gothic");
inline const QString kArialBlack = QStringLiteral("Arial Black");
inline const QString kArial = QStringLiteral("Arial");
}  // namespace family

namespace colour {
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kBlue{0x00, 0x00, 0xFF};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kBlack{0x00, 0x00, 0x00};
inline const QColor kNavy{0x00, 0x00, 0x80};
inline const QColor kSilver{0xC0, 0xC0, 0xC0};
inline const QColor kOlive{0x80, 0x80, 0x00};
}  // namespace colour

}  // namespace app
