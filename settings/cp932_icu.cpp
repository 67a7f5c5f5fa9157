// Code page 932 through Qt, which Debian builds with ICU: "windows-31j" is ICU's name for the table.
#include <QStringDecoder>
#include <QStringEncoder>

#include "settings/cp932.h"

namespace settings::cp932::platform {

std::optional<QByteArray> encodeRun(QStringView text) {
    QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid()) return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return bytes;
}

std::optional<QString> decodeRun(QByteArrayView bytes) {
    QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace settings::cp932::platform
