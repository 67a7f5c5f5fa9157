// Start-up only: the command line answered, the application titled, the window built, created from the settings
// file (or the file the command line names) and shown.
#include <QApplication>
#include <csignal>
#include <cstdio>

#include "app/desktop.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/looks.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "app/texts.h"
#include "finder/save_search.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f) a write should fail and be reported, not kill the program with a
    // temporary copy left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Help, version and a wrong argument are answered without a display.
    const app::StartRequest request = app::readCommandLine(app::commandLineArguments(argc, argv));
    if (request.exitCode) {
        std::fputs(request.out.toLocal8Bit().constData(), stdout);
        std::fputs(request.err.toLocal8Bit().constData(), stderr);
        return *request.exitCode;
    }
    // The program's own arguments are not Qt's: Qt sees the program name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    app::sayWhenNoDisplay();
    QApplication application(qtArgc, argv);
    app::displayFound();
    app::guarded(nullptr, [&] {
        QApplication::setApplicationName(QStringLiteral("mizutamaguruma"));
        // No display name: Qt would append it to the window's caption.
        QApplication::setWindowIcon(app::programIcon());
        // The task bar groups the window under the desktop entry of this name, with that entry's icon.
        QGuiApplication::setDesktopFileName(QStringLiteral(MIZU_APPLICATION_ID));
        app::installQtTranslationsWhenFirstNeeded();
        app::installStyle();
        app::installFontSubstitutes();
        QApplication::setFont(app::windowFont());

        app::MainWindow window;
        auto* search = new finder::SaveSearch(&window);
        window.useSaveSearch(search);
        if (!request.saveFile.isEmpty()) window.chooseAtStart(request.saveFile);
        // A message from the first load appears before the window does.
        app::guarded(&window, [&] { window.startFromSettings(); });
        window.show();
        // The search's thread would compete with the first paint for the processor; the open dialog's offers
        // are not needed before the window is there.
        app::whenFirstDrawn(&window, [search] { search->startOnThisSystem(finder::Environment::ofThisProcess()); });
        QApplication::exec();
    });
    return 0;
}
