/*
 * Drives SystemJingleFilePicker with a scripted dialog and checks how the dialog's answer becomes
 * a picked file. Each case sets the selector's answer, runs the picker's coroutine to its end,
 * then looks at both the result and the request that reached the selector.
 */
#include <gtest/gtest.h>

#include "platform/file_selector.h"
#include "screens/kivo_dj/jingles/jingle_file_picker.h"
#include "support/run_task.h"
#include "utils/copy_of.h"

namespace quorvalen {
namespace {

// Answers every open dialog with the scripted file and keeps the request it was given.
class ScriptedSelector final : public platform::FileSelector {
public:
    std::optional<platform::SelectedFile> answer;
    std::optional<platform::OpenFileRequest> asked;
    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest request) override {
        asked = request;
        co_return copyOf(answer);
    }
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest) override { co_return {}; }
};

TEST(JingleFilePickerTest, AsksForAnyOneFileAndNeedsALocalPath) {
    ScriptedSelector selector;
    SystemJingleFilePicker picker(selector);
    // A dismissed dialog and a file with a name but an empty path both count as nothing picked.
    // The extra dot in the third name shows that path and name come through unchanged.
    const struct {
        std::optional<platform::SelectedFile> answer;
        bool picked;
    } cases[] = {{std::nullopt, false},
                 {platform::SelectedFile{QString(), QStringLiteral("cloud.mp3")}, false},
                 {platform::SelectedFile{QStringLiteral("/music/a.b.mp3"), QStringLiteral("a.b.mp3")}, true}};
    for (const auto& c : cases) {
        selector.answer = c.answer;
        const auto picked = testing::runTask(picker.pickFile());
        // Must be an ASSERT: the result is dereferenced below.
        ASSERT_EQ(picked.has_value(), c.picked);
        if (picked) {
            EXPECT_EQ(picked->path, "/music/a.b.mp3");
            EXPECT_EQ(picked->name, "a.b.mp3");
        }
        ASSERT_TRUE(selector.asked);
        EXPECT_TRUE(selector.asked->typeGroups.isEmpty()) << "no filter by type";
    }
    EXPECT_EQ(testing::runTask(picker.clearTemporaryFiles()), true) << "the desktop dialog makes no copies";
}

}  // namespace
}  // namespace quorvalen
