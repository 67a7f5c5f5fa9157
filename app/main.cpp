// Start-up only: the application is titled, the window built, created from the settings file and shown.
#include <QApplication>

#include "app/desktop.h"
#include "app/dialogs.h"
#include "app/errors.h"
#include "app/form1.h"
#include "app/looks.h"
#include "app/texts.h"

int main(int argc, char** argv) {
    // The program takes no options: Qt sees the program name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    app::guarded(nullptr, [] {
        QApplication::setApplicationName(QStringLiteral("mizutamaguruma"));
        // No display name: Qt would append it to the window's caption.
        QApplication::setWindowIcon(app::programIcon());
        app::installQtTranslations();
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
