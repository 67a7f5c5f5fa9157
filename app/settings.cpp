#include "app/settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/profile_file.h"

namespace app {
namespace {

const QByteArray kEncodedMarker = "?utf8:";

QString& executableOverride() {
    static QString path;
    return path;
}

bool needsEncoding(const QString& path) {
    if (path.isEmpty()) return false;
    const QChar first = path.front(), last = path.back();
    const bool blankEnds = first == u' ' || first == u'\t' || last == u' ' || last == u'\t';
    const bool quoted = path.size() >= 2 && (first == u'"' || first == u'\'') && last == first;
    if (blankEnds || quoted || path.contains(u'\r') || path.contains(u'\n') ||
        path.startsWith(QString::fromLatin1(kEncodedMarker)) || !profile::fitsCp932(path))
        return true;
    // A plain value is read back cut to its first 1023 bytes, as the Windows tool reads it.
    return profile::toCp932(path).size() > kSavePathMaxBytes;
}

}  // namespace

QString executablePath() {
    const QString& o = executableOverride();
    return o.isEmpty() ? QCoreApplication::applicationFilePath() : o;
}

void setExecutablePathForTests(const QString& path) { executableOverride() = path; }

QString settingsPathFor(const QString& executable) {
    const qsizetype slash = std::max(executable.lastIndexOf(u'/'), executable.lastIndexOf(u'\\'));
    const qsizetype dot = executable.lastIndexOf(u'.');
    if (dot > slash) return executable.left(dot) + QStringLiteral(".ini");
    return executable + QStringLiteral(".ini");
}

QByteArray encodeSavePath(const QString& path) {
    if (!needsEncoding(path)) return profile::toCp932(path);
    return kEncodedMarker + path.toUtf8().toPercentEncoding();
}

QString decodeSavePath(const QByteArray& value) {
    if (value.startsWith(kEncodedMarker)) return QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(kEncodedMarker.size())));
    return profile::fromCp932(profile::cutCp932(value, kSavePathMaxBytes));
}

}  // namespace app
