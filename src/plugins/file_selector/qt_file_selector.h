#pragma once

#include "platform/file_selector.h"

namespace quorvalen::plugins {

// File dialogs of the desktop; the save dialog writes the bytes atomically.
class QtFileSelector : public platform::FileSelector {
public:
    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest request) override;
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest request) override;
};

}  // namespace quorvalen::plugins
