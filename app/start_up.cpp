#include "app/start_up.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/desktop.h"
#include "app/texts.h"

namespace app {

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("QCommandLineParser", "Displays this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QCoreApplication::translate("QCommandLineParser", "Displays version information.")};
    Parser() {
        parser.setApplicationDescription(text::kCommandLineDescription);
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("PATH"), text::kCommandLinePath, QStringLiteral("[PATH]"));
    }
    // Anything but a plain start: help, version, or something wrong.
    bool answers(const QStringList& arguments) {
        return !parser.parse(arguments) || parser.isSet(help) || parser.isSet(version) || parser.positionalArguments().size() > 1;
    }
};

}  // namespace

StartRequest readCommandLine(const QStringList& arguments) {
    StartRequest request;
    // The start from a menu or a double click names nothing: nothing to parse, and the parser's code stays out
    // of the start.
    if (arguments.size() == 1) return request;
    auto plain = std::make_unique<Parser>();
    if (!plain->answers(arguments)) {
        // An empty argument names no file: as if none were given.
        if (!plain->parser.positionalArguments().value(0).isEmpty()) {
            // As the open dialog names a file: absolute and clean, links left as they are, in the system's own
            // separators.
            request.saveFile = QDir::toNativeSeparators(
                QDir::cleanPath(QDir::current().absoluteFilePath(plain->parser.positionalArguments().first())));
        }
        return request;
    }
    plain.reset();

    // Qt's own words for help and errors come from its translations, which need an application object: one
    // without a display is made for as long as the answer takes. A plain start makes none.
    std::unique_ptr<QCoreApplication> forWords;
    static QByteArray programName;
    static int argc = 1;
    static char* argv[2] = {};
    if (!QCoreApplication::instance()) {
        programName = QFile::encodeName(arguments.value(0, QStringLiteral("mizutamaguruma")));
        argv[0] = programName.data();
        forWords = std::make_unique<QCoreApplication>(argc, argv);
        installQtTranslations();
    }
    Parser answer;
    answer.answers(arguments);
    const QString name = QFileInfo(arguments.value(0, QStringLiteral("mizutamaguruma"))).fileName();
    const QString tryHelp = text::kCommandLineTryHelp.arg(name);
    if (!answer.parser.errorText().isEmpty()) {
        request.exitCode = 2;
        request.err = name + QStringLiteral(": ") + answer.parser.errorText() + u'\n' + tryHelp + u'\n';
    } else if (answer.parser.isSet(answer.help)) {
        request.exitCode = 0;
        request.out = answer.parser.helpText();
    } else if (answer.parser.isSet(answer.version)) {
        request.exitCode = 0;
        request.out = text::kCommandLineVersion + u'\n';
    } else {
        request.exitCode = 2;
        request.err = name + QStringLiteral(": ") + text::kCommandLineOneFile + u'\n' + tryHelp + u'\n';
    }
    return request;
}

namespace {

// Sees the window's first exposure; the paint and the flush happen while that event is handled, so what is
// queued from here runs after them.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
        // Where the platform exposes a window while showing it, the first frame is there already.
        if (window->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { fire(); });
        else
            window->windowHandle()->installEventFilter(this);
        // A window the desktop keeps hidden (started minimized on some desktops) must not keep the work back
        // for good.
        QTimer::singleShot(3000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire() {
        if (!then_) return;
        const auto then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> then_;
};

}  // namespace

void whenFirstDrawn(QWidget* window, std::function<void()> then) {
    window->winId();  // the native window, whose exposure is watched, exists from here on
    new FirstExposure(window, std::move(then));
}

namespace {

std::atomic<bool> waitingForDisplay{false};
QtMessageHandler qtHandler = nullptr;

// Qt's platform plugins are looked for in the platforms folder of its plugin folder (the bundle's, through its
// qt.conf) and of each folder QT_PLUGIN_PATH names, and in the folder QT_QPA_PLATFORM_PLUGIN_PATH names.
bool waylandPluginFound() {
    QStringList folders;
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.append(folder + QStringLiteral("/platforms"));
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH")) folders.append(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty()) return true;
    return false;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && waitingForDisplay) {
        const QByteArray said = noDisplayMessage(message, waylandPluginFound()).toUtf8();
        std::fwrite(said.constData(), 1, static_cast<std::size_t>(said.size()), stderr);
        std::fflush(stderr);
        // Nothing of ours is open yet; Qt's half-made application is not taken down.
        std::_Exit(1);
    }
    if (qtHandler) qtHandler(type, context, message);
}

}  // namespace

QString noDisplayMessage(const QString& qtSays, bool waylandPluginFound) {
    QString said = text::kNoDisplayJapanese + u'\n';
    if (!waylandPluginFound) said += text::kNoWaylandPluginJapanese + u'\n';
    said += text::kNoDisplayEnglish + u'\n';
    if (!waylandPluginFound) said += text::kNoWaylandPluginEnglish + u'\n';
    return said + QStringLiteral("(Qt: ") + qtSays.trimmed() + QStringLiteral(")\n");
}

void sayWhenNoDisplay() {
    waitingForDisplay = true;
    qtHandler = qInstallMessageHandler(onQtMessage);
}

void displayFound() {
    waitingForDisplay = false;
    qInstallMessageHandler(qtHandler);
}

}  // namespace app
