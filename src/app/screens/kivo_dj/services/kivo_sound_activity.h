#pragma once

#include <functional>
#include <memory>

namespace quorvalen {

enum class KivoSoundActivityKind { setRecording, soundPlaying, transitionArmed };

// A part's report that something sounds or records, asked at the moment of the question.
struct KivoSoundActivity {
    KivoSoundActivityKind kind;
    std::function<bool()> isActive;
};

using KivoSoundActivityHandle = std::shared_ptr<KivoSoundActivity>;

}  // namespace quorvalen
