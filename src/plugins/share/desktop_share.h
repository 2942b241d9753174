#pragma once

#include "platform/share.h"

namespace quorvalen::plugins {

// The desktop has no share sheet: the user picks where a copy of the file goes.
// A cancelled dialog is dismissed; a copy that cannot be written is failed.
class DesktopShare : public platform::Share {
public:
    QCoro::Task<platform::ShareResult> shareFile(platform::ShareFileRequest request) override;
};

}  // namespace quorvalen::plugins
