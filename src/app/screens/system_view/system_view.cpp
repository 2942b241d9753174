/*
 * Lays out the system view and keeps one pointed way in step across scene, band strip and card
 * list. State enters through setInputs and pointAt; both hand the model and the selected id to
 * scene and strip, refill the cards in refreshCards and then place them. arrange divides the
 * widget into regions and ends in arrangeList, which stacks the cards and ends in seeWhatIsBelow,
 * where thumb and lower fade get their state. Both layout passes share the arranging_ flag, so
 * neither runs inside the other. Pointing also starts a timed wait that scrolls the card into view
 * once its place has stopped changing.
 */
#include "screens/system_view/system_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/system_view/scene/system_scene.h"
#include "screens/system_view/system_view_colors.h"
#include "screens/system_view/system_view_format.h"
#include "screens/system_view/widgets/edge_fade.h"
#include "screens/system_view/widgets/via_band_strip.h"
#include "screens/system_view/widgets/via_card.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

double gainSpanDbOf(const QList<SystemVia>& ways) {
    double largest = 0.0;
    // A largest gain of -7.5 dB gives ceil(1.25) = 2 and a span of 12 dB; an empty list gives 6
    // dB, so the span is never zero.
    for (const SystemVia& way : ways) largest = std::max(largest, std::abs(way.gainDb.value_or(0.0)));
    return 6.0 * std::max(1.0, std::ceil(largest / 6.0));
}

std::optional<QRectF> ScrollBarPainter::thumbIn(const QSizeF& lane) const {
    if (!shape_ || shape_->hidden <= 0) return std::nullopt;
    // The thumb takes the visible share of the lane: with 400 shown, 600 hidden and a lane of 400
    // it is 160 long. Halfway through the travel (300 of 600) its top lies at (400 - 160) × 0.5 =
    // 120. The early return above keeps both divisions away from zero.
    const double length = std::max(kShortest, shape_->shown / (shape_->shown + shape_->hidden) * lane.height());
    const double f = std::clamp(shape_->travelled / shape_->hidden, 0.0, 1.0);
    const double top = (lane.height() - length) * f;
    return QRectF(0, top, lane.width(), length);
}

void ScrollBarPainter::paint(QPainter& painter, const QSizeF& lane) const {
    const auto thumb = thumbIn(lane);
    if (!thumb) return;
    QColor fill = color_;
    fill.setAlphaF(0.35);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(*thumb, lane.width() / 2, lane.width() / 2);
}

namespace {

// An empty id stands for no way at all, so toggling it clears the pointing instead of looking for
// a card.
std::optional<QString> asOptional(const QString& id) { return id.isEmpty() ? std::nullopt : std::optional(id); }

// The lane of the thumb: repaints from the view's scroll shape only.
class ThumbLane : public QWidget {
public:
    ThumbLane(const std::optional<ScrollShape>& shape, QWidget* parent) : QWidget(parent), shape_(shape) {
        setObjectName("system_view_scroll_bar");
        // The lane lies over the cards, so presses have to pass through to what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        ScrollBarPainter(shape_, QuorvalenTheme::of(this).highlight).paint(painter, size());
    }

private:
    // A reference to the view's own member: seeWhatIsBelow stores a new shape there and calls
    // update(), and nothing has to be handed over.
    const std::optional<ScrollShape>& shape_;
};

}  // namespace

// The scroll view's content: lays the cards out again whenever one of them asks for it.
class SystemViewCards : public QWidget {
public:
    SystemViewCards(SystemView* view, QWidget* parent) : QWidget(parent), view_(view) {
        setObjectName("system_view_cards");
    }

protected:
    bool event(QEvent* event) override {
        // Qt posts LayoutRequest to a parent without a layout when a child calls updateGeometry,
        // so a card that changes its height gets the whole stack placed again.
        if (event->type() == QEvent::LayoutRequest) view_->arrangeList();
        return QWidget::event(event);
    }

private:
    SystemView* view_;
};

SystemView::SystemView(Scheduler& scheduler, QWidget* wholeSystem, QWidget* brand, QWidget* emptyState,
                       QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), wholeSystem_(wholeSystem), brand_(brand), emptyState_(emptyState) {
    setObjectName("processor_system_view");
    brand_->setParent(this);
    emptyState_->setParent(this);
    listHost_ = new QWidget(this);
    listContent_ = new SystemViewCards(this, nullptr);
    // Not resizable, because arrangeList fixes the size of the content itself. The content has to
    // exist first, since it is handed over here.
    scroll_ = clearScrollArea(listHost_, false, listContent_);
    // Only the drawing of the bar is off; its range and value still drive the scrolling, and
    // ThumbLane paints the thumb.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wholeSystem_->setParent(listHost_);
    thumbLane_ = new ThumbLane(scrollShape_, listHost_);
    moreBelowFade_ = new EdgeFade(Qt::Vertical, listHost_);
    moreBelowFade_->setObjectName("system_view_more_below");
    fade_ = std::make_unique<FrameAnimation>(scheduler_, kFade);
    connect(fade_.get(), &FrameAnimation::ticked, this, [this] { moreBelowFade_->setOpacity(fade_->value()); });
    scrollAnimation_ = std::make_unique<FrameAnimation>(scheduler_, kRevealScroll);
    // The animation runs from 0 to 1 and is mapped onto the way from scrollFrom_ to scrollTarget_:
    // from 100 to 300, an eased value of 0.5 sets the bar to 200.
    connect(scrollAnimation_.get(), &FrameAnimation::ticked, this, [this] {
        const double t = easeOutCubic(scrollAnimation_->value());
        scroll_->verticalScrollBar()->setValue(int(std::lround(scrollFrom_ + (scrollTarget_ - scrollFrom_) * t)));
    });
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { seeWhatIsBelow(); });
    // The range has its own signal: content that grows below the viewport changes what is hidden
    // without moving the value.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { seeWhatIsBelow(); });
}

// Defined here, where FrameAnimation is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SystemView::~SystemView() = default;

std::optional<QString> SystemView::selectedWayId() const {
    if (!pointedId_) return std::nullopt;
    // The pointed id may belong to a card that viaById does not find; scene and strip then get no
    // selection while the card stays pointed.
    const auto way = inputs_.model.viaById(*pointedId_);
    return way ? std::optional(way->id) : std::nullopt;
}

void SystemView::setInputs(SystemViewInputs inputs) {
    // Has to be read before the move replaces the old model.
    const bool hadWays = !inputs_.model.vias.isEmpty();
    inputs_ = std::move(inputs);
    // A pointed way without a card in the new model is dropped before the cards are refilled;
    // otherwise all the remaining cards would stay dimmed.
    if (pointedId_ && !inputs_.model.hasCardOf(*pointedId_)) pointedId_.reset();
    const bool hasWays = !inputs_.model.vias.isEmpty();
    // Scene and strip are built anew when ways appear or vanish, or when the ambient flag changes,
    // since the scene takes that flag in its constructor. In the other cases they are updated in
    // place.
    if (hasWays != hadWays || (hasWays && !scene_) || (scene_ && sceneAmbient_ != inputs_.ambient)) rebuildScene();
    else if (scene_) {
        scene_->setConfiguration(inputs_.model, selectedWayId());
        bandStrip_->setConfiguration(inputs_.model, selectedWayId());
    }
    refreshCards();
    arrange();
}

void SystemView::rebuildScene() {
    delete plate_;
    plate_ = nullptr;
    scene_ = nullptr;
    delete bandStrip_;
    bandStrip_ = nullptr;
    // Scene, plate and strip exist together or not at all, so a test of scene_ elsewhere covers
    // bandStrip_ too.
    if (inputs_.model.vias.isEmpty()) return;
    const SystemViewFormat format(AppLocalizations::of(this) ? AppLocalizations::of(this)->localeName()
                                                            : currentLocaleTag());
    const auto point = [this](const std::optional<QString>& id) { pointAt(id); };
    sceneAmbient_ = inputs_.ambient;
    scene_ = new SystemScene(scheduler_, inputs_.model, selectedWayId(), point,
                             [format](double ms) { return format.delay(ms); }, inputs_.ambient);
    plate_ = new InstrumentPlate(scene_, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    plate_->show();
    bandStrip_ = new ViaBandStrip(scheduler_, inputs_.model, selectedWayId(), point, format, this);
    bandStrip_->show();
}

void SystemView::setAdjustment(QWidget* panel) {
    // Giving the same panel again must stop here, or the code below would delete the panel it is
    // about to show.
    if (panel == adjustment_) return;
    if (adjustment_) {
        adjustment_->hide();
        // Deleted later, so that a call coming from one of the old panel's own handlers does not
        // destroy it while it still runs.
        adjustment_->deleteLater();
    }
    adjustment_ = panel;
    if (panel) {
        panel->setParent(this);
        panel->show();
    }
    listHost_->setVisible(!panel);
    arrange();
}

ViaCard* SystemView::cardOf(const QString& id) const { return cardById_.value(id, nullptr); }
QList<ViaCard*> SystemView::cardsInOrder() const { return order_; }

int SystemView::listHeight() const { return scroll_->height(); }

void SystemView::refreshCards() {
    const SystemViewFormat format(AppLocalizations::of(this) ? AppLocalizations::of(this)->localeName()
                                                            : currentLocaleTag());
    // The cards run opposite to the model: its last way comes first in the list.
    QList<SystemVia> declared(inputs_.model.vias.rbegin(), inputs_.model.vias.rend());
    const QList<SystemVia>& outputs = inputs_.model.undeclaredOutputs;
    // Declared ways and undeclared outputs share one scale, so equal gains look equal on all
    // cards.
    const double span = gainSpanDbOf(declared + outputs);
    // Reserves 122 pixels per declared way plus 80: four ways need 568, so a list 600 high unfolds
    // them all, while five need 690 and stay folded except for the pointed one.
    const bool fitsAll = scroll_->height() >= 122 * declared.size() + 80;
    const QuorvalenTheme& theme = findThemeData(this) ? QuorvalenTheme::of(this) : QuorvalenTheme::darkColors();
    QList<ViaCard*> order;
    QSet<QString> kept;
    // Fills the inputs of one card, reusing the widget already kept under that id and creating one
    // only for a new id. It also records the id as kept and appends the card in display order.
    const auto cardFor = [&](const SystemVia& way, bool unfolded, bool saysWhatPlays) {
        ViaCardInputs in;
        in.via = way;
        in.saysWhatPlays = saysWhatPlays;
        in.ink = viaInkOf(way.role, theme);
        in.format = format;
        in.gainSpanDb = span;
        in.pointed = pointedId_ == way.id;
        in.unfolded = unfolded || in.pointed;
        // Dimming applies only while some way is pointed; with none pointed all cards are at full
        // strength.
        in.dimmed = pointedId_ && !in.pointed;
        const QString id = way.id;
        // A card's action may replace the card's inputs, this closure with them: copy first.
        in.onTap = [this, id] {
            SystemView* view = this;
            const QString wayId = id;
            view->toggleCard(wayId);
        };
        in.onMute = [this, id] {
            if (inputs_.onToggleMute) inputs_.onToggleMute(id);
        };
        in.onPolarity = [this, id] {
            if (inputs_.onTogglePolarity) inputs_.onTogglePolarity(id);
        };
        in.onOpenPanel = [this] {
            if (inputs_.onOpenPanel) inputs_.onOpenPanel();
        };
        in.onAdjust = [this, id](SystemSetting setting) {
            SystemView* view = this;
            const QString wayId = id;
            // The way is pointed first, so its card is unfolded and selected by the time the
            // screen reacts to the adjustment.
            view->pointAt(wayId);
            if (view->inputs_.onAdjust) view->inputs_.onAdjust(wayId, setting);
        };
        in.settingStateOf = [this, id](SystemSetting setting) -> std::optional<SettingState> {
            // Without a callback from the screen a setting counts as confirmed.
            return inputs_.settingStateOf ? inputs_.settingStateOf(id, setting) : SettingState::confirmed;
        };
        ViaCard* card = cardById_.value(id, nullptr);
        if (card) card->setInputs(std::move(in));
        else {
            card = new ViaCard(scheduler_, std::move(in), listContent_);
            card->setObjectName("system_view_card_" + id);
            cardById_.insert(id, card);
        }
        card->show();
        kept.insert(id);
        order << card;
    };
    for (const SystemVia& way : declared) cardFor(way, fitsAll, true);
    for (const SystemVia& way : outputs) cardFor(way, false, false);
    // Removes the cards whose way has left the model. They are deleted later because this refresh
    // can run inside a card's own tap handler; erase returns the next valid iterator.
    for (auto it = cardById_.begin(); it != cardById_.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = cardById_.erase(it);
    }
    order_ = order;
}

void SystemView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void SystemView::arrange() {
    // Setting geometry can send events that lead back here or to arrangeList, so a nested call
    // returns at once.
    if (arranging_) return;
    arranging_ = true;
    const int w = width();
    const int h = height();
    const bool hasWays = !inputs_.model.vias.isEmpty();
    const int stripH = hasWays ? (h >= 600 ? 128 : 86) : 0;
    // A tall window stacks top part, strip and cards. Otherwise the top part stands on the left,
    // the cards on the right and the strip along the bottom: 1000 × 700 gives a left part 380
    // wide, a strip 128 high and a card region of 620 × 572.
    if (h > w) {
        const int topH = hasWays ? int(std::clamp(0.36 * h, 220.0, 460.0)) : 220;
        top_ = QRect(0, 0, w, topH);
        strip_ = QRect(0, topH, w, stripH);
        cards_ = QRect(0, topH + stripH, w, std::max(0, h - topH - stripH));
    } else {
        const int topW = int(std::clamp(0.38 * w, 230.0, 560.0));
        top_ = QRect(0, 0, topW, h - stripH);
        strip_ = QRect(0, h - stripH, w, stripH);
        cards_ = QRect(topW, 0, std::max(0, w - topW), h - stripH);
    }
    const int brandH = brand_->sizeHint().height();
    brand_->setGeometry(top_.x(), top_.y(), top_.width(), brandH);
    const QRect below(top_.x(), top_.y() + brandH, top_.width(), std::max(0, top_.height() - brandH));
    emptyState_->setVisible(!hasWays);
    if (!hasWays) {
        const QSize s = emptyState_->sizeHint();
        emptyState_->setGeometry(QRect(QPoint(below.center().x() - s.width() / 2, below.center().y() - s.height() / 2), s));
    }
    if (plate_) plate_->setGeometry(below);
    if (bandStrip_) bandStrip_->setGeometry(strip_);
    if (adjustment_) adjustment_->setGeometry(cards_.adjusted(12, 12, -12, -12));
    listHost_->setGeometry(cards_);
    const bool tall = cards_.height() >= kTallList;
    int listTop = 0;
    // In a tall region the whole-system settings stay fixed above the scrolling list, with 8
    // pixels above and below them. In a shorter one they become the first item of the list and
    // scroll with it; arrangeList tells the cases apart by the parent.
    if (tall && wholeSystem_) {
        const int wh = wholeSystem_->hasHeightForWidth() ? wholeSystem_->heightForWidth(cards_.width() - 16)
                                                          : wholeSystem_->sizeHint().height();
        wholeSystem_->setParent(listHost_);
        wholeSystem_->setGeometry(8, 8, cards_.width() - 16, wh);
        // setParent hides a widget, so it has to be shown again after each move.
        wholeSystem_->show();
        listTop = wh + 16;
    } else if (wholeSystem_) {
        wholeSystem_->setParent(listContent_);
        wholeSystem_->show();
    }
    const int oldListH = scroll_->height();
    scroll_->setGeometry(0, listTop, cards_.width(), std::max(0, cards_.height() - listTop));
    thumbLane_->setGeometry(cards_.width() - 2 - 4, listTop, 4, scroll_->height());
    moreBelowFade_->setGeometry(0, cards_.height() - 24, cards_.width(), 24);
    // Both overlays are raised after the settings may have been reparented, because a newly added
    // child lies on top of its siblings.
    thumbLane_->raise();
    moreBelowFade_->raise();
    // The flag has to be cleared before the calls below, since arrangeList does nothing while it
    // is set.
    arranging_ = false;
    // The height of the list decides whether all cards unfold, so a change of height needs new
    // card inputs before the stack is measured.
    if (oldListH != scroll_->height()) refreshCards();
    arrangeList();
}

void SystemView::arrangeList() {
    if (arranging_) return;
    arranging_ = true;
    const int width = scroll_->width();
    const int viewport = scroll_->height();
    QList<QWidget*> items;
    if (wholeSystem_ && wholeSystem_->parentWidget() == listContent_) items << wholeSystem_.data();
    for (ViaCard* card : order_) items << card;
    int total = 0;
    QList<int> heights;
    for (QWidget* item : items) {
        // The measured width has to match the insets used for placing below, 8 or 4 on each side;
        // otherwise a height that depends on width would be wrong.
        const int inner = item == wholeSystem_ ? width - 16 : width - 8;
        const int ih = item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
        heights << ih;
        total += ih + 8;
    }
    // A short list is centred: two cards 100 high make a total of 216, so in a viewport of 400 the
    // offset is 92 and the first card starts at 96, with 96 left below the second.
    const int offset = total < viewport ? (viewport - total) / 2 : 0;
    int y = offset + 4;
    for (int i = 0; i < items.size(); ++i) {
        const int inset = items[i] == wholeSystem_ ? 8 : 4;
        items[i]->setGeometry(inset, y, width - 2 * inset, heights[i]);
        y += heights[i] + 8;
    }
    // At least as high as the viewport, so a short list leaves nothing to scroll.
    listContent_->setFixedSize(width, std::max(total, viewport));
    arranging_ = false;
    // Called directly because the bar emits no signal when range and value stay the same, even if
    // the viewport has changed.
    seeWhatIsBelow();
}

void SystemView::pointAt(const std::optional<QString>& id) {
    // Pointing at the same way again does not scroll the list back to its card.
    if (id == pointedId_) return;
    pointedId_ = id;
    if (scene_) {
        scene_->setConfiguration(inputs_.model, selectedWayId());
        bandStrip_->setConfiguration(inputs_.model, selectedWayId());
    }
    refreshCards();
    arrangeList();
    revealWhenSettled();
}

void SystemView::toggleCard(const QString& id) { pointAt(pointedId_ == id ? std::nullopt : asOptional(id)); }

void SystemView::revealWhenSettled() {
    if (revealPending_) return;
    // One wait at a time is enough: each check reads the pointed id afresh, so a later change of
    // pointing is picked up by the wait already running.
    revealPending_ = true;
    revealOnceStill(kFramesToSettle, std::nullopt);
}

// Compares the card's place with that of the check before and goes on until two agree or
// framesLeft runs out. Starting from 90, that is at most 91 checks of 16 ms, about 1.5 seconds.
// The first check has nothing to compare with, so a card in place takes at least two.
void SystemView::revealOnceStill(int framesLeft, std::optional<std::pair<double, double>> lastPlace) {
    // Qt Widgets has no end-of-frame callback: one check per display frame of the scheduler.
    QPointer<SystemView> self(this);
    scheduler_.singleShot(Millis(16), [self, framesLeft, lastPlace] {
        // The view may be destroyed while the timer waits.
        if (!self) return;
        const auto place = self->whereThePointedCardIs();
        if (place && place != lastPlace && framesLeft > 0) {
            self->revealOnceStill(framesLeft - 1, place);
            return;
        }
        self->revealPending_ = false;
        self->revealPointed();
    });
}

std::optional<std::pair<double, double>> SystemView::whereThePointedCardIs() const {
    // No place while an adjustment panel covers the list; the wait then ends at its next check
    // without scrolling.
    if (!pointedId_ || adjustment_) return std::nullopt;
    ViaCard* card = cardOf(*pointedId_);
    if (!card || !card->isVisible()) return std::nullopt;
    return std::pair<double, double>(card->y(), card->height());
}

void SystemView::revealPointed() {
    const auto place = whereThePointedCardIs();
    if (!place) return;
    const int offset = scroll_->verticalScrollBar()->value();
    const double top = place->first - offset;
    const double h = place->second;
    const double visible = scroll_->viewport()->height();
    // A card above the viewport, or taller than it, is aligned by its top; one that only sticks
    // out below moves up just far enough. With 400 visible at offset 0, a card at 350 with height
    // 120 ends at 470, so the list scrolls to 70.
    if (top < 0 || h > visible) scrollTo(int(place->first));
    else if (top + h > visible) scrollTo(int(place->first + h - visible));
}

void SystemView::scrollTo(int value) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    value = std::clamp(value, bar->minimum(), bar->maximum());
    const Millis duration = motionFor(this, kRevealScroll);
    // A duration of zero means no motion: the bar jumps to its value.
    if (duration.count() == 0) {
        bar->setValue(value);
        return;
    }
    // Both ends have to be set before the animation starts, since every tick reads them.
    scrollFrom_ = bar->value();
    scrollTarget_ = value;
    scrollAnimation_->setValue(0);
    scrollAnimation_->animateTo(1);
}

void SystemView::seeWhatIsBelow() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    const ScrollShape shape{double(bar->maximum() - bar->minimum()), double(scroll_->viewport()->height()),
                            double(bar->value() - bar->minimum())};
    if (scrollShape_ != shape) {
        scrollShape_ = shape;
        thumbLane_->update();
    }
    // Half a pixel of tolerance, so the fade is gone once the list has reached its end.
    const bool below = shape.hidden - shape.travelled > 0.5;
    // The fade starts only when the answer changes; the many scroll steps in between leave a
    // running one alone.
    if (below == moreBelow_) return;
    moreBelow_ = below;
    if (motionFor(this, kFade).count() == 0) {
        fade_->setValue(below ? 1.0 : 0.0);
    } else {
        fade_->animateTo(below ? 1.0 : 0.0);
    }
}

}  // namespace quorvalen
