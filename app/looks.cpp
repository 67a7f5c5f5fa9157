#include "app/looks.h"

#include <QPixmap>

#include "resources/mizutamaguruma.xpm"

namespace app {

void installFontSubstitutes() {
#ifndef Q_OS_WIN
    // IPA's gothics keep the widths of the MS gothics; Liberation Sans those of Arial. Arial Black has no true
    // twin, so its labels are drawn in the heaviest Liberation Sans and given room.
    QFont::insertSubstitutions(family::kPGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic")});
    QFont::insertSubstitutions(family::kUIGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic")});
    QFont::insertSubstitutions(family::kGothic, {QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic")});
    QFont::insertSubstitutions(family::kArial, {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(family::kArialBlack, {QStringLiteral("Liberation Sans")});
#endif
}

QFont designFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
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

QPixmap programPixmap() { return QPixmap(mizutamaguruma_xpm); }

QIcon programIcon() { return QIcon(programPixmap()); }

}  // namespace app
