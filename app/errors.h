// An error inside a handler is shown in the error box at the handler's edge; the rest of the handler is
// skipped and the program goes on.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <stdexcept>

#include "app/dialogs.h"

namespace app {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Runs a handler; true when it ran to its end.
template <typename Handler>
bool guarded(QWidget* parent, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const Error& e) {
        Dialogs::showError(parent, e.message());
    } catch (const std::exception& e) {
        Dialogs::showError(parent, QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace app
