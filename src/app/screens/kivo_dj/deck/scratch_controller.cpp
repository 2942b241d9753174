/*
 * Turns a finger's touch into engine scratching for one deck, through three gates: the output must
 * allow it, the controller must be armed, and the sound gate must agree. begin() asks the gate,
 * rate() forwards speeds once allowed_ is set, and end() closes the touch. Losing a suitable
 * output disarms in the middle of a touch and puts the jog mode back to nudge.
 */
#include "screens/kivo_dj/deck/scratch_controller.h"

#include <QPointer>

#include "screens/kivo_dj/services/gated_kivo_engine.h"

namespace quorvalen {

ScratchController::ScratchController(DeckId deck, GatedKivoEngine& gated, const ActiveOutputWatch& watch)
    : deck_(deck), gated_(gated) {
    gated_.engine().setJogMode(deck_, JogMode::nudge);
    if (watch) watch_ = watch([this](const ActiveAudioOutput& output) { readOutput(output); });
}

ScratchController::~ScratchController() { watch_.reset(); }

bool ScratchController::allowsScratch(const ActiveAudioOutput& output) {
    return output.kind == OutputKind::cable || output.kind == OutputKind::usbInterface;
}

void ScratchController::notify() {
    if (!disposed_) emit changed();
}

bool ScratchController::setArmed(bool on) {
    if (disposed_) return false;
    if (on) {
        if (!allowsScratch(output_)) return false;
        if (armed_) return true;
        armed_ = true;
        gated_.engine().setJogMode(deck_, JogMode::scratch);
    } else {
        if (!armed_) return true;
        ++generation_;
        armed_ = false;
        end();
        gated_.engine().setJogMode(deck_, JogMode::nudge);
    }
    notify();
    return true;
}

QCoro::Task<void> ScratchController::begin() {
    if (disposed_ || !armed_ || held_) co_return;
    // Set before the wait, so a second begin() during it returns at once.
    held_ = true;
    const int generation = generation_;
    QPointer<ScratchController> self(this);
    const SoundGateOutcome answer = co_await gated_.scratchBegin(deck_);
    // generation_ drops late answers. If a touch starts at generation 4 and lifts, end() makes it
    // 5; a new touch then waits with 5, and the first answer, still carrying 4, can't allow it.
    if (!self || disposed_ || generation != generation_ || !held_) co_return;
    allowed_ = answer == SoundGateOutcome::allowed;
    notify();
}

void ScratchController::rate(double rate) {
    if (disposed_ || !armed_ || !allowed_ || !held_) return;
    gated_.engine().scratchRate(deck_, rate);
}

void ScratchController::end() {
    if (disposed_) return;
    ++generation_;
    held_ = false;
    allowed_ = false;
    gated_.scratchEnd(deck_);
}

void ScratchController::readOutput(const ActiveAudioOutput& output) {
    if (disposed_) return;
    output_ = output;
    if (!allowsScratch(output) && armed_) {
        ++generation_;
        armed_ = false;
        end();
        gated_.engine().setJogMode(deck_, JogMode::nudge);
    }
    notify();
}

void ScratchController::dispose() {
    if (disposed_) return;
    ++generation_;
    // Runs before disposed_ is set, because end() returns early on a disposed controller and the
    // engine's scratch would stay open.
    end();
    gated_.engine().setJogMode(deck_, JogMode::nudge);
    disposed_ = true;
    watch_.reset();
}

}  // namespace quorvalen
