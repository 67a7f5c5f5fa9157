// Code page 932, the text of the settings file, as Windows defines it. The system's converter differs by
// platform (ICU through Qt on Linux, the Windows API on Windows); both are held to the same answers here: ASCII
// is itself (ICU's table would move some control codes about), and a byte that Windows maps to a private
// character but no table names (80, A0, FD..FF) is no character.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace settings::cp932 {

// Exact conversions: nothing when the text holds a character the code page has no place for (or one that
// would come back as another), or the bytes hold something that is no character.
std::optional<QByteArray> encode(QStringView text);
std::optional<QString> decode(QByteArrayView bytes);

// What is left of the text when every character that does not fit becomes '?', as Windows writes it.
QByteArray encodeLossy(QStringView text);
// Every byte, or pair, that is no character becomes U+FFFD.
QString decodeLossy(QByteArrayView bytes);

// The system's converter, one file per platform. It is given only runs of non-ASCII characters, or of whole
// characters of the code page (a lead byte with its trail byte, or a half-width katakana), and answers nothing
// when any of them does not convert exactly.
namespace platform {
std::optional<QByteArray> encodeRun(QStringView text);
std::optional<QString> decodeRun(QByteArrayView bytes);
}  // namespace platform

}  // namespace settings::cp932
