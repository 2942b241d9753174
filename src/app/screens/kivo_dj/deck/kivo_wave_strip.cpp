/*
 * Builds one lane for each shown deck, a letter tab beside a canvas, and feeds the canvases with
 * painters. Each canvas listens to the positions itself, so playback repaints it without touching
 * the layout, while setView only swaps the painters inside the existing canvases. The painters
 * share the strip's own pictures store, which lets a recording survive a painter swap as long as
 * wave, scale and height still match.
 */
#include "screens/kivo_dj/deck/kivo_wave_strip.h"

#include <QBoxLayout>
#include <QPainter>

#include "screens/kivo_dj/deck/letter_tab.h"

namespace quorvalen {

// The painter's own widget: repaints on the positions and when a new painter asks for it.
class KivoWaveStrip::Canvas : public QWidget {
public:
    Canvas(KivoWavePainter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {
        setObjectName(QStringLiteral("kivoWavePainter") + deckName(painter_.inputs().deck));
        listen();
    }
    ~Canvas() override { unlisten(); }

    void setPainter(KivoWavePainter painter) {
        // Both comparisons need the old painter, so they come before the move.
        const bool repaint = painter.shouldRepaint(painter_);
        const bool source = painter.inputs().positions != painter_.inputs().positions;
        // The old source is reached through the old painter and the new one through the new, hence
        // unlisten before the assignment and listen after it.
        if (source) unlisten();
        painter_ = std::move(painter);
        if (source) listen();
        if (repaint) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_.paint(p, size(), devicePixelRatioF());
    }

private:
    void listen() {
        if (auto* positions = painter_.inputs().positions)
            listener_ = positions->addListener([this] { update(); });
    }
    void unlisten() {
        if (auto* positions = painter_.inputs().positions)
            positions->removeListener(listener_);
        listener_ = 0;
    }

    KivoWavePainter painter_;
    int listener_ = 0;
};

KivoWaveStrip::KivoWaveStrip(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(inputs_.deck ? 0 : int(inputs_.laneGap));
    if (inputs_.deck) {
        column->addWidget(lane(*inputs_.deck));
    } else {
        // Equal stretch shares the height evenly between the two lanes.
        for (DeckId deck : kBothDecks) column->addWidget(lane(deck), 1);
    }
}

KivoWaveStrip::~KivoWaveStrip() { ownPictures_.dispose(); }

KivoWavePainter KivoWaveStrip::painterFor(DeckId deck) const {
    // The cast lets this const method hand out the store for writing: painters add recordings to
    // it while they paint. They hold its address, so it must stay in place while they are in use.
    return KivoWavePainter({deck, deck == DeckId::a ? inputs_.view.deckA : inputs_.view.deckB, inputs_.positions,
                            inputs_.span, const_cast<KivoWavePictures*>(&ownPictures_)});
}

QWidget* KivoWaveStrip::lane(DeckId deck) {
    QWidget* row = laneRow(deck);
    // The canvas is already registered by laneRow, so painterOf finds it whatever the wrapper
    // returns.
    return inputs_.wrapLane ? inputs_.wrapLane(deck, row) : row;
}

QWidget* KivoWaveStrip::laneRow(DeckId deck) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("kivoWaveLane") + deckName(deck));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kTabGap);
    line->addWidget(new LetterTab(deck));
    auto* canvas = new Canvas(painterFor(deck), row);
    line->addWidget(canvas, 1);
    canvases_[deck] = canvas;
    return row;
}

void KivoWaveStrip::setView(const KivoWaveView& view) {
    inputs_.view = view;
    // Each canvas checks for itself whether its painter differs, so a change to one deck's wave
    // doesn't repaint the other lane.
    for (const auto& [deck, canvas] : canvases_) canvas->setPainter(painterFor(deck));
}

QWidget* KivoWaveStrip::painterOf(DeckId deck) const {
    const auto found = canvases_.find(deck);
    return found == canvases_.end() ? nullptr : found->second;
}

}  // namespace quorvalen
