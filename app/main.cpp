// Start-up only: the application is titled, the window built, created from the settings file and shown.
#include <QApplication>
#include <csignal>

#include "app/desktop.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/form1.h"
#include "app/looks.h"
#include "app/texts.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f) a write should fail and be reported, not kill the program with a
    // temporary copy left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // The program takes no options: Qt sees the program name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    app::guarded(nullptr, [] {
        QApplication::setApplicationName(QStringLiteral("mizutamaguruma"));
        // No display name: Qt would append it to the window's caption.
        QApplication::setWindowIcon(app::programIcon());
        // The task bar groups the window under the desktop entry of this name, with that entry's icon.
        QGuiApplication::setDesktopFileName(QStringLiteral(MIZU_APPLICATION_ID));
        app::installQtTranslations();
        app::installStyle();
        app::installFontSubstitutes();
        QApplication::setFont(app::windowFont());

        app::TForm1 form;
        // A message from the first load appears before the window does.
        app::guarded(&form, [&] { form.FormCreate(&form); });
        form.show();
        QApplication::exec();
    });
    return 0;
}
