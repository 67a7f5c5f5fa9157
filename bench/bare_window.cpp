// The floor of start-up: a Qt Widgets window holding one Japanese label, with the fonts Qt picks by itself.
// scripts/bench starts it beside the program and compares the time to the window's map and the peak memory.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("みずたまぐるま"));
    label.setWindowTitle(QStringLiteral("bare_window"));
    label.show();
    return QApplication::exec();
}
