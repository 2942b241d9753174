#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/models/processor_snapshot.h"

class QPainter;

namespace quorvalen {

// The whole system at a glance: one response curve per unmuted channel over a grid, revealed from
// 20 Hz up to the reveal fraction, with a legend; a note when no channel plays.
class SystemPainter {
public:
    static constexpr int kSteps = 160;
    static const std::array<QColor, 6> kPalette;

    struct Trace {
        QString label;
        QColor color;
        ChannelState channel;
    };

    SystemPainter(std::shared_ptr<const ProcessorSnapshot> snapshot, double reveal, QColor base, QString nothingPlaying)
        : snapshot_(std::move(snapshot)), reveal_(reveal), base_(std::move(base)),
          nothingPlaying_(std::move(nothingPlaying)) {}

    // +12 dB at the top edge, -30 dB at the bottom.
    static double yFor(double db, double height);
    // The unmuted channels in channel order, coloured in order of appearance.
    std::vector<Trace> traces() const;
    // The revealed points of one channel's level (response plus gain).
    std::vector<QPointF> points(const ChannelState& channel, const QSizeF& size) const;
    void paint(QPainter& painter, const QSizeF& size) const;

    // Repaint when the snapshot is another object, or the reveal or the colour differ.
    bool operator==(const SystemPainter& other) const {
        return snapshot_ == other.snapshot_ && reveal_ == other.reveal_ && base_ == other.base_ &&
               nothingPlaying_ == other.nothingPlaying_;
    }

private:
    std::shared_ptr<const ProcessorSnapshot> snapshot_;
    double reveal_;
    QColor base_;
    QString nothingPlaying_;
};

// Ticks and labels "100", "1k", "10k" along the bottom of a 12-high strip on the log ruler.
class RulerPainter {
public:
    RulerPainter(QColor tick, QColor label) : tick_(std::move(tick)), label_(std::move(label)) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const RulerPainter& other) const = default;

private:
    QColor tick_;
    QColor label_;
};

// The colours a band strip takes from the theme.
struct BandColors {
    QColor text, accent, muted, highlight;
    bool operator==(const BandColors& other) const = default;
};

// One channel's pass band on a track: from its high-pass to its low-pass cut on the log ruler, with a
// mark at each cut that acts.
class BandPainter {
public:
    BandPainter(ChannelState channel, bool muted, BandColors colors)
        : channel_(std::move(channel)), muted_(muted), colors_(std::move(colors)) {}

    // Left and right edges of the band, none when the band is empty.
    static std::optional<std::pair<double, double>> bandEdges(const ChannelState& channel, double width);
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const BandPainter& other) const = default;

private:
    ChannelState channel_;
    bool muted_;
    BandColors colors_;
};

}  // namespace quorvalen
