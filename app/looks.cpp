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

QPixmap programPixmap() { return QPixmap(mizutamaguruma_xpm); }

QIcon programIcon() { return QIcon(programPixmap()); }

}  // namespace app
