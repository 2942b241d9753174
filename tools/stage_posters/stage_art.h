#pragma once

// The pictures of the five home cards. Each scene is drawn at a phase of its loop (0..1, the same
// picture at 0 and 1); the posters are phase 0, the loop clips run through the phases.

#include <QPainter>
#include <functional>
#include <vector>

namespace stage_art {

constexpr int kWidth = 960;
constexpr int kHeight = 720;

struct Scene {
    const char* name;  // the asset name: alinhar, kivo, medicao, perfil, config
    std::function<void(QPainter&, double phase)> draw;
};

// In the kinds' order.
const std::vector<Scene>& scenes();

}  // namespace stage_art
