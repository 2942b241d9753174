#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace quorvalen::platform {

enum class LaunchMode {
    platformDefault,
    externalApplication,  // outside the application: the browser, the mail program, the store
};

// Opens addresses with the operating system's handlers.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the address was handed to a handler that accepted it.
    virtual QCoro::Task<bool> launch(QUrl url, LaunchMode mode) = 0;
};

}  // namespace quorvalen::platform
