#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"

class QBoxLayout;
class QLabel;

namespace quorvalen {

class CoverageSpectrum;
class FrameAnimation;
class SystemRack;
class TransducerPicker;

// Lets the owner of a builder point the user at the first way without an output.
class SystemBuilderPointer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void pointAtWayWithNoOutput() { emit pointed(); }

signals:
    void pointed();
};

// What the builder computes from the ways it is handed and the way being edited; every edit gives a
// complete new list and keeps nothing.
class SystemBuilderState {
public:
    QList<AiViaConfig> ways;
    int selectedIndex = 0;

    // selectedIndex within the ways.
    int clampedIndex() const;
    const AiViaConfig& via() const { return ways[clampedIndex()]; }
    // One band per way whose class is in the catalogue, in list order.
    QList<CoverageBand> bands() const;
    // The channels of every way with another id.
    QSet<int> channelsTakenBy(const QString& wayId) const;
    QList<AiViaConfig> update(const ViaTransducer& transducer) const;
    // The role, with a transducer of its default class of the way's quantity.
    QList<AiViaConfig> updateRole(const QString& role) const;
    QList<AiViaConfig> updateChannels(QList<int> channels) const;
    // The index of the first way without channels, -1 when every way has one.
    int firstWayWithoutOutput() const;

private:
    QList<AiViaConfig> replacingCurrent(const AiViaConfig& way) const;
};

// The editor of a system's declared ways: the rack beside the picker of the way being edited (from
// 720 px, 5 : 6, else stacked), the coverage card in the dark theme and a notice of the holes.
class SystemBuilder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 720;
    static constexpr Millis kBlink{1500};
    static constexpr Millis kBringIntoSight{240};

    struct Options {
        Scheduler& scheduler;
        int channelCount = 12;
        QStringList roles{"sub", "grave", "medio", "driver", "tweeter"};
        std::function<void(QList<AiViaConfig>)> onChanged;
        SystemBuilderPointer* pointer = nullptr;
    };

    SystemBuilder(QList<AiViaConfig> ways, Options options, QWidget* parent = nullptr);
    ~SystemBuilder() override;

    // The caller's new list; the selected way stays at its index.
    void setWays(QList<AiViaConfig> ways);
    void setPointer(SystemBuilderPointer* pointer);
    const SystemBuilderState& state() const { return state_; }
    void choose(int index);
    void pointAtWayWithNoOutput();
    bool isBlinking() const;
    SystemRack* rack() const { return rack_; }
    TransducerPicker* picker() const { return picker_; }
    CoverageSpectrum* spectrum() const { return spectrum_; }
    bool sideBySide() const { return sideBySide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void arrange();
    void bringOutputsIntoSight();
    void edit(QList<AiViaConfig> ways);

    Options options_;
    SystemBuilderState state_;
    QPointer<SystemBuilderPointer> pointer_;
    FrameAnimation* blink_ = nullptr;
    bool sideBySide_ = false;
    QBoxLayout* top_;
    SystemRack* rack_;
    TransducerPicker* picker_;
    QWidget* coverage_;
    CoverageSpectrum* spectrum_;
    QLabel* hint_;
    QWidget* gapNotice_;
    QString shownGaps_;
};

}  // namespace quorvalen
