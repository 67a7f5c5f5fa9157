// One application for all window tests, on the offscreen platform unless a display was asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/looks.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    app::installFontSubstitutes();
    QApplication::setFont(app::windowFont());
    return RUN_ALL_TESTS();
}
