#pragma once

#include <QList>
#include <QWidget>
#include <optional>
#include <set>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"

namespace quorvalen {

// The lock and "Gains kept": the session left the output gains as they were.
QWidget* keptGainsSeal(const QWidget* context);

// One bar per declared way of a kept-gains reading: how far the way lies below the loudest.
class KeptGainsBars : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFullRangeDb = 24.0;
    static constexpr double kSliver = 0.04;

    KeptGainsBars(const KeptGainsReading& reading, const QList<AiViaConfig>& vias, const QWidget* context,
                  QWidget* parent = nullptr);

    // The first entry of each declared way, in declared order; undeclared entries are left out.
    static QList<KeptGainVia> drawnVias(const KeptGainsReading& reading, const QList<AiViaConfig>& vias);
    // 1 for the loudest way, half a track 12 dB below, never under the 4 % sliver.
    static double fillFraction(double belowLoudestDb);
};

// The distance of a way to the loudest in the language's number format: "0 dB", "−3 dB", "−4,3 dB";
// a way above the loudest reads "+2 dB".
QString viaDistanceText(double belowLoudestDb, const QString& localeName);

// The track of one way, filled from the left to a fraction.
class ViaBarTrack : public QWidget {
    Q_OBJECT
public:
    ViaBarTrack(double fraction, const QColor& fill, const QColor& track, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    QColor fill_, track_;
};

// The stages that reached the processor, the seal and, with a reading, the bars and the too-weak ways.
QWidget* keptGainsReport(const std::optional<KeptGainsReading>& reading, const QList<AiViaConfig>& vias,
                         const std::set<int>& stagesWritten, const QWidget* context);

}  // namespace quorvalen
