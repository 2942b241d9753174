/*
 * Moves samples from the FIFO to disk on a writer thread that start() launches once the first part
 * is open. From then until it ends, that thread alone uses the descriptor and the byte counts,
 * while progress and the stop request cross threads in atomics. start() may reset the plain fields
 * because it joins any earlier writer first. A stop or an error leads to the same end: the part is
 * closed with its sizes patched, then the state returns to idle.
 */
#include "set_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "audio_buffer.h"

namespace kivo_engine {

namespace {

constexpr int kChannels = 2;
constexpr int kBlockAlign = 4 * kChannels;
// RIFF, fmt (18 bytes), fact, data.
constexpr int kHeaderBytes = 12 + 26 + 12 + 8;
constexpr int kFactOffset = 12 + 26 + 8;
constexpr int kDataSizeOffset = kHeaderBytes - 4;

// Low byte first, as RIFF wants on any host: put32 lays out 0x12345678 as 78 56 34 12.
void put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, v & 0xffff);
    put16(at + 2, v >> 16);
}

// dataBytes must keep the RIFF size within 32 bits: a full part gives 50 + 4,000,000,000, below
// the limit of 4,294,967,295.
void headerBytes(std::uint8_t* h, std::int64_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, std::uint32_t(kHeaderBytes - 8 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 18);
    put16(h + 20, 3);  // IEEE float
    put16(h + 22, kChannels);
    put32(h + 24, kSampleRate);
    put32(h + 28, kSampleRate * kBlockAlign);
    put16(h + 32, kBlockAlign);
    put16(h + 34, 32);
    put16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, std::uint32_t(dataBytes / kBlockAlign));
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, std::uint32_t(dataBytes));
}

}  // namespace

// Room for eight seconds of stereo samples, so that a slow disk can fall behind for about that
// long before samples are refused.
SetRecorder::SetRecorder() : fifo_(std::size_t(kSampleRate) * kChannels * 8) {}

SetRecorder::~SetRecorder() {
    if (writer_.joinable()) {
        stop();
        writer_.join();
    }
}

SetRecorder::Start SetRecorder::start(const std::string& folder, const std::string& baseName) {
    if (state() != State::idle) return Start::alreadyRecording;
    // A writer that has ended by itself is still joinable, and assigning a new thread over it
    // would terminate the program.
    if (writer_.joinable()) writer_.join();
    const std::string path = folder + "/" + baseName + ".wav";
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0) return Start::nameTaken;
    folder_ = folder;
    baseName_ = baseName;
    path_ = path;
    part_ = 1;
    recordedFrames_ = 0;
    totalBytes_ = 0;
    roomLeft_ = 0;
    stopReason_ = int(StopReason::none);
    stopAsked_ = false;
    // Throws away samples left from an earlier recording. No writer thread exists at this point,
    // so this thread may act as the FIFO's consumer.
    while (fifo_.read(nullptr, 1 << 16) > 0) {
    }
    if (!openPart(path)) {
        // Saved first, since close may change errno.
        const int error = errno;
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (error == EEXIST) return Start::nameTaken;
        // Started and stopped at once: the snapshot says why.
        fail(error);
        return Start::started;
    }
    // Set before the thread starts, or a writer that fails at once could have its final idle
    // overwritten.
    state_ = int(State::recording);
    writer_ = std::thread([this] { run(); });
    return Start::started;
}

void SetRecorder::stop() {
    if (state() == State::recording) state_ = int(State::stopping);
    stopAsked_ = true;
}

bool SetRecorder::openPart(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    partBytes_ = 0;
    std::uint8_t header[kHeaderBytes];
    headerBytes(header, 0);
    return writeAll(header, sizeof header);
}

bool SetRecorder::writeAll(const void* data, std::size_t bytes) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(fd_, at, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        bytes -= std::size_t(written);
        // Header bytes stay out of both totals, so partBytes_ is the data size the header needs,
        // while recordedFrames_ runs on across parts.
        if (counting_) {
            partBytes_ += written;
            recordedFrames_ = (totalBytes_ += written) / kBlockAlign;
        }
    }
    return true;
}

void SetRecorder::fail(int error) {
    stopReason_ = int(error == ENOSPC || error == EDQUOT ? StopReason::diskFull : StopReason::writeFailed);
}

// Writes with pwrite, which leaves the file position alone, so the next writeAll still appends
// after the sound.
void SetRecorder::patchHeader() {
    if (fd_ < 0) return;
    std::uint8_t header[kHeaderBytes];
    // Whole frames only: a write cut short may leave part of one.
    headerBytes(header, partBytes_ / kBlockAlign * kBlockAlign);
    // The sizes only: RIFF size, fact frames, data size.
    (void)::pwrite(fd_, header + 4, 4, 4);
    (void)::pwrite(fd_, header + kFactOffset, 4, kFactOffset);
    (void)::pwrite(fd_, header + kDataSizeOffset, 4, kDataSizeOffset);
    // Free blocks become frames: 1,000,000 blocks of 4,096 bytes are room for 512,000,000 frames
    // of 8 bytes.
    struct statvfs room;
    if (::fstatvfs(fd_, &room) == 0)
        roomLeft_ = std::int64_t(room.f_bavail) * std::int64_t(room.f_frsize) / kBlockAlign;
}

void SetRecorder::closePart() {
    if (fd_ < 0) return;
    patchHeader();
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

void SetRecorder::run() {
    using namespace std::chrono;
    std::vector<float> block(std::size_t(kSampleRate) * kChannels / 2);
    auto lastPatch = steady_clock::now();
    auto stopSeen = steady_clock::time_point{};
    patchHeader();
    bool failed = stopReason() != StopReason::none;
    while (!failed) {
        const std::size_t got = fifo_.read(block.data(), block.size());
        if (got > 0) {
            std::size_t bytes = got * sizeof(float);
            const auto* from = reinterpret_cast<const std::uint8_t*>(block.data());
            while (bytes > 0) {
                // A full part holds 500,000,000 whole frames, so the split falls between two
                // frames. The check sits before the write, so a new part opens only when there is
                // sound to put in it.
                if (partBytes_ >= kPartBytes) {
                    closePart();
                    ++part_;
                    const std::string next = folder_ + "/" + baseName_ + " parte " + std::to_string(part_) + ".wav";
                    if (!openPart(next)) {
                        fail(errno);
                        failed = true;
                        break;
                    }
                }
                // With 1,000 bytes left in the part and 192,000 in the block, 1,000 go here and
                // the loop carries 191,000 into the next part.
                const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(bytes), kPartBytes - partBytes_));
                counting_ = true;
                const bool written = writeAll(from, n);
                counting_ = false;
                if (!written) {
                    fail(errno);
                    failed = true;
                    break;
                }
                from += n;
                bytes -= n;
            }
            continue;
        }
        const auto now = steady_clock::now();
        if (now - lastPatch > seconds(1)) {
            patchHeader();
            lastPatch = now;
        }
        // Reached only after an empty read, so whatever is queued at a stop is written before the
        // wait begins.
        if (stopAsked_) {
            // The mixer may still hand over one block after the stop.
            if (stopSeen == steady_clock::time_point{}) stopSeen = now;
            else if (now - stopSeen > milliseconds(60)) break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    // The frames written so far stay: the header is made to match them.
    closePart();
    // Comes last, so that a caller who sees idle finds the file closed and start() can join
    // without waiting on disk work.
    state_ = int(State::idle);
}

}  // namespace kivo_engine
