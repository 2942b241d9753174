#pragma once

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;
class SpeakerGlyph;

// The transducers of one way as drawn speakers: at most 8, then a badge "×" and the count; they wrap,
// centred, 8 px apart.
class GlyphRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxGlyphs = 8;
    static constexpr int kGap = 8;

    GlyphRow(Scheduler& scheduler, QWidget* parent = nullptr);

    void setTransducers(const TransducerClass& transducer, int quantity, bool selected);
    void setPulse(double pulse);
    // The glyph size for a width: 22 + 64 × draw scale, at most what fits, within 18..76 px.
    static int glyphSizeFor(const TransducerClass& transducer, int shown, int width);
    QList<SpeakerGlyph*> glyphs() const { return glyphs_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    Scheduler& scheduler_;
    std::optional<TransducerClass> transducer_;
    int quantity_ = 0;
    bool selected_ = false;
    double pulse_ = 0;
    QList<SpeakerGlyph*> glyphs_;
    QLabel* badge_;
};

// One way in the rack: its speakers, or why it has none, and beside them its label, count, class and
// range. A tap makes it the way being edited.
class RackSlot : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSideColumn = 104;
    static constexpr Millis kSelect{260};

    RackSlot(Scheduler& scheduler, int index, QWidget* parent = nullptr);

    void setWay(const AiViaConfig& way, const QList<AiViaConfig>& ways, bool selected);
    void setPulse(double pulse);
    GlyphRow* glyphRow() const { return glyphs_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    int index_;
    bool selected_ = false;
    FrameAnimation* highlight_;
    GlyphRow* glyphs_;
    QLabel* missing_;
    QWidget* warnDot_;
    QLabel* name_;
    QLabel* count_;
    QLabel* range_;
};

// The declared system as a rack panel: one slot per way, in order, 1 px dividers between them. The
// selected slot's speakers breathe with a pulse of 1.4 s, still while motion is reduced.
class SystemRack : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPulse{1400};
    // Ten frames a second, on the ambient clock with the processor button's breath: the speakers' breath moves by
    // at most 0.6 px a frame.
    static constexpr Millis kPulseFrame{100};

    SystemRack(Scheduler& scheduler, std::function<void(int)> onChoose, QWidget* parent = nullptr);

    void setWays(const QList<AiViaConfig>& ways, int selectedIndex);
    QList<RackSlot*> rackSlots() const { return slots_; }
    double pulse() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followMotionSetting();

    Scheduler& scheduler_;
    std::function<void(int)> onChoose_;
    FrameAnimation* pulse_;
    QList<RackSlot*> slots_;
    QList<QWidget*> dividers_;
};

}  // namespace quorvalen
