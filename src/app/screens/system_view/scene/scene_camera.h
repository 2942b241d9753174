#pragma once

#include <utility>

#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_matrix.h"

namespace quorvalen {

// A horizontal circle that bounds the scene.
struct Ring {
    double radius = 0.0;
    double y = 0.0;
};

// The lower ring (the turntable with its rim) and the upper ring (the stack's top).
std::pair<Ring, Ring> envelopeOf(const SpeakerStack& stack);

// A camera that looks down on the stack so that the stack and its turntable fill the canvas.
struct SceneCamera {
    Matrix4 matrix;  // world point to canvas pixel
    double eyeX = 0.0;
    double eyeY = 0.0;
    double eyeZ = 0.0;

    static SceneCamera fitting(const SpeakerStack& stack, double width, double height);
    // Whether the face of that world matrix (outward normal along its local z) is seen from the eye.
    bool isFacing(const Matrix4& face) const;
};

}  // namespace quorvalen
