#pragma once

#include <functional>

namespace quorvalen {

enum class KivoMenuItem { effects, jingles, recordSet, output, chooseModules, controller, leave };

// One optional action per desk menu item; an item without one is greyed and cannot be pressed.
struct KivoMenuDestinations {
    std::function<void()> effects;
    std::function<void()> jingles;
    std::function<void()> recordSet;
    std::function<void()> output;
    std::function<void()> chooseModules;
    std::function<void()> controller;
    std::function<void()> leave;

    const std::function<void()>& of(KivoMenuItem item) const;
};

}  // namespace quorvalen
