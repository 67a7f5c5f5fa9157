// A window started as the program starts it, with the executable placed in a fresh folder (so the settings
// file is ours) and every dialog answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QUrl>
#include <array>
#include <memory>

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/main_window.h"
#include "settings/settings.h"
#include "app/texts.h"
#include "app/year_arrows.h"
#include "files_on_disk.h"
#include "qt_paths.h"
#include "save_image.h"

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
namespace app {
inline void PrintTo(const Shown& shown, std::ostream* out) {
    *out << '{' << static_cast<int>(shown.kind) << ", \"" << shown.text.toStdString() << "\"}";
}
}  // namespace app

namespace apptest {

// Takes the addresses the program asks the desktop to open, when set as QDesktopServices' URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

using testsupport::qpath;

inline app::Shown message(const QString& text) { return {app::Shown::Kind::Message, app::text::kApplicationTitle, text}; }
inline app::Shown question(const QString& text) { return {app::Shown::Kind::Confirmation, app::text::kConfirmCaption, text}; }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::Dialogs::startRecording();
        settings::setExecutablePathForTests(qpath(dir / "mizutamaguruma"));
    }
    void TearDown() override {
        EXPECT_EQ(app::Dialogs::unansweredQuestions(), 0) << "a question came that the test did not expect";
        settings::setExecutablePathForTests(QString());
        app::Dialogs::stopRecording();
    }

    std::filesystem::path iniPath() const { return dir / "mizutamaguruma.ini"; }
    std::filesystem::path savePath() const { return dir / "DK4_save.dat"; }

    void writeIni(const QByteArray& bytes) const {
        QFile f(qpath(iniPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readIni() const {
        QFile f(qpath(iniPath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void pointSettingsAt(const std::filesystem::path& save) const {
        writeIni("[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=" + settings::profile::toCp932(qpath(save)) + "\r\n");
    }

    // Builds the window and runs its creation as start-up does.
    std::unique_ptr<app::MainWindow> start() {
        auto window = std::make_unique<app::MainWindow>();
        app::guarded(window.get(), [&] { window->startFromSettings(); });
        return window;
    }
    // A window that has loaded the given save file; what start-up showed is taken away.
    std::unique_ptr<app::MainWindow> startWith(const testsupport::SaveImage& image) {
        image.writeTo(savePath());
        pointSettingsAt(savePath());
        auto window = start();
        EXPECT_EQ(app::Dialogs::takeShown(), QList<app::Shown>{});
        return window;
    }

    static QString caption(app::MainWindow& window, const char* name) { return window.label(QString::fromLatin1(name))->text(); }
    static bool ticked(app::MainWindow& window, std::string_view name) {
        return window.checkBox(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))->isChecked();
    }
    static bool ticked(app::MainWindow& window, save::Car car) { return window.carBox(car)->isChecked(); }
    // Every car, for a loop over the window's car boxes.
    static std::array<save::Car, save::kCarCount> allCars() {
        std::array<save::Car, save::kCarCount> cars{};
        for (std::size_t i = 0; i < cars.size(); ++i) cars[i] = static_cast<save::Car>(i);
        return cars;
    }

    testsupport::TempDir dir;
};

}  // namespace apptest
