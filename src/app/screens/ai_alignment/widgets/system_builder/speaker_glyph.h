#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/transducer_catalog.h"
#include "widgets/kept_backdrop.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;
struct QuorvalenTheme;

// The colours of a speaker drawing by role.
struct SpeakerColors {
    QColor accent, strongBorder, body, muted, highlight;
    static SpeakerColors of(const QuorvalenTheme& colors);
    bool operator==(const SpeakerColors&) const = default;
};

// One loudspeaker seen from the front: a cone, or a horn with its dome, breathing with the phase
// while active.
struct SpeakerPainter {
    TransducerFamily family = TransducerFamily::cone;
    double phase = 0;
    bool active = false;
    SpeakerColors colors;

    static constexpr int kPhaseSteps = 64;

    void paint(QPainter& painter, QSizeF size) const;
    // The drawing of a square of that size, made once for each phase step (1/64 of a breath) and kept.
    QImage image(int size, double pixelRatio) const;
    bool operator==(const SpeakerPainter&) const = default;
};

// A speaker drawing of a given size that comes in growing from 40 % over 420 ms plus 90 ms per place
// in its row; another class starts the appearance again.
class SpeakerGlyph : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kAppear{420};
    static constexpr Millis kAppearPerIndex{90};

    SpeakerGlyph(Scheduler& scheduler, const TransducerClass& transducer, int index, double phase, bool active, int size,
                 QWidget* parent = nullptr);

    // The text that identifies the glyph: class id, "-", index.
    QString identity() const { return identity_; }
    void setPhase(double phase, bool active);
    // The phase of an active glyph's breath: true when its drawing changes and it is to be painted as a frame
    // (breathingFrame) with its row's others; a glyph still appearing or not active yet is updated as by setPhase.
    bool setBreath(double phase);
    KeptBackdrop::Frame breathingFrame() { return {&backdrop_, rect()}; }
    void setGlyphSize(int size);
    // Opacity and scale of the appearance, 0..1 and 0.4..1.
    double appearance() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransducerFamily family_;
    QString identity_;
    double phase_;
    bool active_;
    FrameAnimation* appear_;
    // Being see-through, a breathing frame would repaint what lies under it first.
    KeptBackdrop backdrop_{*this};
};

}  // namespace quorvalen
