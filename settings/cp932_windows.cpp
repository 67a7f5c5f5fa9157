// Code page 932 through the Windows API, the table the profile functions themselves use. Qt for Windows is
// built here without ICU, and has no converter for it.
#include <windows.h>

#include <climits>

#include "settings/cp932.h"

namespace settings::cp932::platform {
namespace {
constexpr UINT kCodePage = 932;
}

std::optional<QByteArray> encodeRun(QStringView text) {
    if (text.isEmpty()) return QByteArray();
    if (text.size() > INT_MAX / 2) return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    // No best fit (which would write "\" for the yen sign and "?" for much else), and a character with no place
    // in the table is told by the default character having been used.
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return std::nullopt;
    QByteArray bytes(n, '\0');
    if (::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), n, nullptr, &usedDefault) != n ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

std::optional<QString> decodeRun(QByteArrayView bytes) {
    if (bytes.isEmpty()) return QString();
    if (bytes.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    QString text(n, Qt::Uninitialized);
    if (::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), n) != n)
        return std::nullopt;
    return text;
}

}  // namespace settings::cp932::platform
