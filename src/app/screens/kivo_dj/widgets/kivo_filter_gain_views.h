#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/widgets/kivo_deck_tab.h"

namespace quorvalen {

class KivoLevelMeter;
class KivoMixerFader;
class MixerController;

// A deck's horizontal filter fader (one step each side of zero) and its gain fader (twelve steps
// each side), sending every touch to the mixer; the spoken label names the deck.
KivoMixerFader* filterFader(MixerController& mixer, DeckId deck, double value, QWidget* parent);
KivoMixerFader* gainFader(MixerController& mixer, DeckId deck, double value, Qt::Orientation axis, QWidget* parent);

// The filter's pass over 0..1 of the width: a rise from the left up to f for f > 0 (a high-pass), a
// fall to the right from 1 + f for f < 0 (a low-pass), full everywhere at 0.
struct PassCurvePainter {
    double filter = 0;
    static constexpr int kPoints = 49;
    double passAt(double x) const;
    // The curve's points over an area; none when the area leaves no room inside its 12 px margins.
    std::vector<QPointF> pointsOver(const QSizeF& size) const;
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const PassCurvePainter&) const = default;
};

// The curve of a deck's filter, as its tab draws it.
class KivoPassCurve : public QWidget {
    Q_OBJECT
public:
    explicit KivoPassCurve(QWidget* parent = nullptr);
    void setFilter(double filter);
    const PassCurvePainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PassCurvePainter painter_;
};

// One deck's filter: the pass curve, the filter fader and the step buttons.
class KivoFilterTab : public KivoDeckTab {
    Q_OBJECT
public:
    KivoFilterTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    KivoPassCurve* curve_;
    KivoMixerFader* fader_;
};

// One deck's gain: the gain fader, the deck's level meter and the step buttons.
class KivoGainTab : public KivoDeckTab {
    Q_OBJECT
public:
    KivoGainTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    KivoMixerFader* fader_;
    KivoLevelMeter* meter_;
};

// A column of one 48 px fader row per deck given: the row's name, then its fader.
class KivoFaderRows : public QWidget {
    Q_OBJECT
public:
    ~KivoFaderRows() override;

protected:
    struct Rows {
        std::function<QString(DeckId)> name;
        std::function<KivoMixerFader*(DeckId, double, QWidget*)> fader;
        double (*valueOf)(const ChannelReading&);
        QString (*keyOf)(DeckId);
    };
    KivoFaderRows(ListenableValue<MixerReading>& reading, std::vector<DeckId> decks, Rows rows, QWidget* parent);

private:
    ListenableValue<MixerReading>& reading_;
    double (*valueOf_)(const ChannelReading&);
    int listener_ = 0;
    std::vector<std::pair<DeckId, KivoMixerFader*>> faders_;
};

// The filter of each deck given, one row each.
class KivoFilterModule : public KivoFaderRows {
    Q_OBJECT
public:
    KivoFilterModule(MixerController& mixer, ListenableValue<MixerReading>& reading, std::vector<DeckId> decks,
                     QWidget* parent = nullptr);
    static QString faderKey(DeckId deck);
};

// The gain of each deck given, one row each.
class KivoGainModule : public KivoFaderRows {
    Q_OBJECT
public:
    KivoGainModule(MixerController& mixer, ListenableValue<MixerReading>& reading, std::vector<DeckId> decks,
                   QWidget* parent = nullptr);
    static QString faderKey(DeckId deck);
};

}  // namespace quorvalen
