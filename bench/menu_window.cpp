// The floor of start-up for a window of the program's kind: a main window of the program's size, a menu bar with
// one menu and one Japanese label, with the fonts and the style Qt picks by itself. scripts/bench starts it beside
// the program and the bare window and compares the time to the window's map and the peak memory.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("menu_window"));
    window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    auto* label = new QLabel(QStringLiteral("みずたまぐるま"));
    // The program's client area under its menu bar.
    label->setFixedSize(465, 380);
    window.setCentralWidget(label);
    window.show();
    return QApplication::exec();
}
