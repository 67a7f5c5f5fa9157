#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "settings/profile_file.h"

namespace settings {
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

QString homeFolder() {
    const QString home = qEnvironmentVariable("HOME");
#ifndef Q_OS_WIN
    // Without HOME (a service, `env -i`) the account's own home folder still holds its settings, not "/".
    if (home.isEmpty()) {
        if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr)
            return QFile::decodeName(account->pw_dir);
    }
#endif
    return home.isEmpty() ? QDir::homePath() : home;
}

QString installedSettingsFolder() { return configHome() + QStringLiteral("/mizutamaguruma"); }

void makeOwnFolder(const QString& path) {
    // Made one level at a time, so that each new folder is the owner's alone. One that cannot be made shows
    // up as the write's own failure, whose message names the settings path.
    QStringList missing;
    for (QString folder = path; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) break;
        folder = parent;
    }
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return;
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

bool runsInstalled(const QString& executable) {
    // Installed means <prefix>/bin/mizutamaguruma beside <prefix>/share/mizutamaguruma/installed.
    const QString folder = QDir::cleanPath(QFileInfo(executable).absolutePath());
    const QString bin = QStringLiteral("/" MIZU_INSTALL_BINDIR);
    if (!folder.endsWith(bin)) return false;
    const QString prefix = folder.chopped(bin.size());
    return QFileInfo(prefix + QStringLiteral("/" MIZU_INSTALL_DATADIR "/mizutamaguruma/installed")).isFile();
}

QString configHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
    return QDir::cleanPath(homeFolder() + QStringLiteral("/.config"));
}

QString settingsPath() {
    const QString executable = executablePath();
    if (!runsInstalled(executable)) return settingsPathFor(executable);
    return installedSettingsFolder() + QStringLiteral("/mizutamaguruma.ini");
}

QString settingsPathToWrite() {
    if (runsInstalled(executablePath())) makeOwnFolder(installedSettingsFolder());
    return settingsPath();
}

QByteArray encodeSavePath(const QString& path) {
    if (!needsEncoding(path)) return profile::toCp932(path);
    return kEncodedMarker + path.toUtf8().toPercentEncoding();
}

QString decodeSavePath(const QByteArray& value) {
    if (value.startsWith(kEncodedMarker)) return QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(kEncodedMarker.size())));
    return profile::fromCp932(profile::cutCp932(value, kSavePathMaxBytes));
}

}  // namespace settings
