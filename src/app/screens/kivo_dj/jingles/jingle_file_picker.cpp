/*
 * Asks the platform's open dialog for a single file and passes on its path and name, treating a
 * cancelled dialog and a pick with an empty path alike as nothing.
 */
#include "screens/kivo_dj/jingles/jingle_file_picker.h"

#include "platform/file_selector.h"

namespace quorvalen {

QCoro::Task<std::optional<PickedJingleFile>> SystemJingleFilePicker::pickFile() {
    const std::optional<platform::SelectedFile> picked = co_await selector_.openFile(platform::OpenFileRequest{});
    if (!picked || picked->path.isEmpty()) co_return std::nullopt;
    co_return PickedJingleFile{picked->path, picked->name};
}

QCoro::Task<std::optional<bool>> SystemJingleFilePicker::clearTemporaryFiles() { co_return true; }

}  // namespace quorvalen
