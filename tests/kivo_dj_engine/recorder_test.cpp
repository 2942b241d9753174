// The set recorder: the file holds exactly the rendered master; a failing write stops it and keeps
// what was written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine_rig.h"

namespace kivo_engine_test {
namespace {

// The header fields and samples of one recording, as readWav finds them. All zero and empty means
// that no usable file was there, so a test that compares any field with a real value fails on it.
struct WavFile {
    int formatTag = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t factFrames = 0;
    std::uint32_t dataBytes = 0;
    std::vector<float> samples;
};

// Reads fixed offsets instead of walking the chunks, so it fits just one layout: 12 bytes of RIFF
// header, a format chunk whose 18 bytes start at 20, a fact chunk with its count at 46, the data
// size at 54 and samples from 58. A recorder that adds or resizes a chunk needs new offsets here.
WavFile readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WavFile w;
    // The casts to an unsigned byte matter where char is signed: the rate 48000 is stored as 80 BB
    // 00 00, and a sign-extended 80 would spoil the upper byte.
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
    // This check must come before the first u16 or u32, which index without a bounds check; the
    // last read ends at byte 57.
    if (bytes.size() < 58 || bytes.compare(0, 4, "RIFF") != 0) return w;
    w.formatTag = u16(20);
    w.channels = u16(22);
    w.rate = u32(24);
    w.factFrames = u32(46);
    w.dataBytes = u32(54);
    // The count comes from the file's size, not from dataBytes, so the tests can hold the header
    // against what is really there.
    w.samples.resize((bytes.size() - 58) / 4);
    std::memcpy(w.samples.data(), bytes.data() + 58, w.samples.size() * 4);
    return w;
}

// Polls for at most 500 times 10 ms, about 5 s, and then returns whatever the state is. Callers
// therefore check recordingState themselves afterwards.
void waitIdle(EngineRig& rig) {
    for (int i = 0; i < 500 && rig.snapshot().recordingState != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(EngineSetRecorder, TheFileHoldsExactlyWhatWasRendered) {
    EngineRig rig;
    rig.playTone(0, {{440, 0.3}, {3000, 0.1}}, 3);
    // Rendered before the recording starts, so these frames belong neither in the file nor in
    // played.
    rig.render(480);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set 2026-01-02 20.15"), 0);
    EXPECT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Other"), 1) << "already recording";
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.recordingState, 1);
    EXPECT_EQ(std::string(s.recordingPath), rig.folder.file("Set 2026-01-02 20.15.wav"));
    std::vector<float> played;
    // 100 blocks of 960 frames make the 96000 frames expected below; at two float samples a frame
    // that is 768000 bytes of data.
    for (int block = 0; block < 100; ++block) {
        const auto out = rig.render(960);
        played.insert(played.end(), out.begin(), out.end());
    }
    rig.command(KDJ_STOP_RECORDING);
    EXPECT_EQ(rig.snapshot().recordingState, 2);
    rig.render(960);  // after the stop: not recorded
    waitIdle(rig);
    s = rig.snapshot();
    EXPECT_EQ(s.recordingState, 0);
    EXPECT_EQ(s.recordingStopReason, 0);
    EXPECT_EQ(s.recordedFrames, 96000);
    EXPECT_EQ(s.droppedFrames, 0);
    EXPECT_GT(s.roomLeftFrames, 0);

    const WavFile wav = readWav(rig.folder.file("Set 2026-01-02 20.15.wav"));
    EXPECT_EQ(wav.formatTag, 3);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.factFrames, 96000u);
    EXPECT_EQ(wav.dataBytes, 96000u * 8);
    // Compared without tolerance: the file stores the floats as rendered, so one lost, repeated or
    // rounded sample fails.
    EXPECT_EQ(wav.samples, played);

    // Asked only once the recorder is idle, because a start during a recording answers 1, as seen
    // above with another name.
    EXPECT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set 2026-01-02 20.15"), 2) << "name taken";
}

TEST(EngineSetRecorder, AFailedWriteStopsWithItsReasonAndKeepsTheFramesWritten) {
    EngineRig rig;
    rig.playTone(0, {{440, 0.3}}, 3);
    // Files may grow to 64 KiB: the write past it fails (EFBIG).
    struct rlimit before;
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Must come before the limit: by default SIGXFSZ ends the process, and only when it is ignored
    // does the write return an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set"), 0);
    // 20 blocks of 960 frames at 8 bytes are 153600 bytes, well past the 65536 allowed.
    for (int block = 0; block < 20; ++block) rig.render(960);
    waitIdle(rig);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    const KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.recordingState, 0);
    EXPECT_EQ(s.recordingStopReason, 2) << "writeFailed";
    const WavFile wav = readWav(rig.folder.file("Set.wav"));
    EXPECT_GT(wav.factFrames, 0u);
    EXPECT_EQ(wav.dataBytes, wav.factFrames * 8);
    // The division drops a broken last frame. A file filled to the limit has 65536 - 58 = 65478
    // bytes of sound, which is 8184 whole frames and 6 bytes over.
    EXPECT_EQ(wav.samples.size() / 2, std::size_t(wav.factFrames)) << "the header counts the whole frames written";
    EXPECT_EQ(s.recordedFrames, std::int64_t(wav.factFrames));
}

// The descriptor this process holds open on the file, or -1.
int descriptorOf(const std::string& path) {
    // Each entry is named after a descriptor number and links to the absolute path of its file, so
    // the path searched for must be absolute too.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code an unreadable entry gives an empty path, which does not match,
        // instead of an exception.
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) return std::stoi(entry.path().filename());
    }
    return -1;
}

// No small filesystem here, so the part's descriptor is pointed at /dev/full: from then on every
// write of the writer thread fails with the kernel's own ENOSPC, as on a full disk.
TEST(EngineSetRecorder, AFullDiskStopsAsDiskFullAndKeepsTheFramesWritten) {
    EngineRig rig;
    rig.playTone(0, {{440, 0.3}}, 3);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set"), 0);
    std::vector<float> played;
    for (int block = 0; block < 10; ++block) {
        const auto out = rig.render(960);
        played.insert(played.end(), out.begin(), out.end());
    }
    // Waits for the writer to catch up before the descriptor is switched. Frames still on their
    // way would go to /dev/full and be missing from the file, though played holds them.
    for (int i = 0; i < 500 && rig.snapshot().recordedFrames < 9600; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::int64_t before = rig.snapshot().recordedFrames;
    ASSERT_EQ(before, 9600) << "the writer has written what was rendered";
    const std::string part = rig.folder.file("Set.wav");
    const int fd = descriptorOf(part);
    ASSERT_GE(fd, 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The number stays the same, so the recorder keeps writing to it unaware, while the real file
    // gets nothing more through it.
    ASSERT_EQ(::dup2(full, fd), fd);
    ::close(full);
    // These blocks are left out of played because they must not reach the file.
    for (int block = 0; block < 10; ++block) rig.render(960);
    waitIdle(rig);
    const KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.recordingState, 0) << "stopped by itself";
    EXPECT_EQ(s.recordingStopReason, 1) << "diskFull";
    EXPECT_EQ(s.recordedFrames, before) << "nothing counted that did not reach the disk";
    // The file keeps its header and every frame written before the disk filled.
    const WavFile wav = readWav(part);
    EXPECT_EQ(wav.formatTag, 3);
    EXPECT_EQ(wav.samples, played);
}

}  // namespace
}  // namespace kivo_engine_test
