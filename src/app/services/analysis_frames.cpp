/*
 * Gives each reference source its enum-style name, the text the analysis service puts into its log
 * lines.
 */
#include "services/analysis_frames.h"

namespace quorvalen {

std::string toString(AudioReferenceSource source) {
    return source == AudioReferenceSource::serviceStream ? "AudioReferenceSource.serviceStream"
                                                         : "AudioReferenceSource.inputRight";
}

}  // namespace quorvalen
