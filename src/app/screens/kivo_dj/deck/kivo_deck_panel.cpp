/*
 * Builds, fills and lays out one deck's panel: a header with hide, track and settings controls,
 * the remaining time, BPM and key readings on the big form, an overview strip and the transport.
 * build() creates the children, refresh() writes the current inputs into them, and place() sets
 * their geometry and visibility; setInputs() chooses between a full rebuild and a refresh. User
 * actions travel the other way, from taps and sideways drags out through the callbacks in inputs_
 * or the layout state. Deck B's rows are mirrored, so the same item sits at the outer edge on both
 * decks.
 */
#include "screens/kivo_dj/deck/kivo_deck_panel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/kivo_marquee_text.h"
#include "screens/kivo_dj/deck/kivo_track_overview.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_transport.h"
#include "utils/fixed_decimals.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kPanelFill = QColor::fromRgba(0xFF111114);
const QColor kIdleBorder = QColor::fromRgba(0xFF2A2A2E);
const QColor kSettingsFill = QColor::fromRgba(0xFF1A1A1E);
const QColor kTrackIcon = QColor::fromRgba(0xFF999999);
constexpr int kRowGap = 10;
const QChar kMinus(0x2212);

bool playing(const KivoDeckView& view) { return view.state == DeckState::playing; }

// The phone case breaks out of the switch to the style at the end. ownSizes matters on the big
// form alone; compact and phone keep one fixed style.
TextStyle remainingStyle(const KivoDeckPanel::Inputs& in) {
    switch (in.form) {
        case KivoDeckPanelForm::big: return in.sizing.ownSizes ? KivoTextStyles::heavy64() : KivoTextStyles::heavy52();
        case KivoDeckPanelForm::compact: return KivoTextStyles::heavy34();
        case KivoDeckPanelForm::phone: break;
    }
    return KivoTextStyles::heavy20();
}

TextStyle titleStyle(const KivoDeckPanel::Inputs& in) {
    switch (in.form) {
        case KivoDeckPanelForm::big: return in.sizing.ownSizes ? KivoTextStyles::bold19() : KivoTextStyles::bold17();
        case KivoDeckPanelForm::compact: return KivoTextStyles::bold15();
        case KivoDeckPanelForm::phone: break;
    }
    return KivoTextStyles::bold12();
}

TextStyle chooseStyle(KivoDeckPanelForm form) {
    return form == KivoDeckPanelForm::big ? KivoTextStyles::heavy18() : KivoTextStyles::heavy14();
}

// A null parent is for controls that a HeaderEdgeDrag adopts right afterwards; until then nothing
// owns them.
KivoPressable* control(const QString& key, QWidget* child, QWidget* parent) {
    KivoPressable::Options options;
    options.key = key;
    options.borderWidth = 1.5;
    return new KivoPressable(options, child, parent);
}

}  // namespace

// ---- HeaderEdgeDrag

HeaderEdgeDrag::HeaderEdgeDrag(DeckId deck, std::function<void(DeckId)> onHide, QWidget* child, QWidget* parent)
    : QWidget(parent), deck_(deck), onHide_(std::move(onHide)), child_(child) {
    // The child may be null: the drag is then a bare surface that works through its own mouse
    // handlers. With a child, the event filter is needed because presses that the child accepts
    // would not reach this widget.
    if (child_) {
        child_->setParent(this);
        child_->installEventFilter(this);
    }
}

// A press re-arms the drag, so onHide_ can run once per press.
void HeaderEdgeDrag::down(double x) {
    dragStartX_ = x;
    fired_ = false;
}

// Measures travel towards the deck's own edge: left for deck A, hence the sign change, and right
// for the other deck. Moves without a recorded press are ignored. With width_ at 600 the limit is
// 200, so on deck A a press at x 500 fires once the pointer is left of 300, while a drag to the
// right gives negative travel and does not fire.
void HeaderEdgeDrag::moved(double x) {
    if (!dragStartX_ || fired_) return;
    double travel = x - *dragStartX_;
    if (deck_ == DeckId::a) travel = -travel;
    // A sideways drag takes the touch from the control inside.
    if (std::abs(x - *dragStartX_) > 8)
        if (auto* button = qobject_cast<QAbstractButton*>(child_)) button->setDown(false);
    if (travel > width_ / 3) {
        // Set before the callback, so a move that arrives while onHide_ runs cannot call it a
        // second time.
        fired_ = true;
        if (onHide_) onHide_(deck_);
    }
}

// fired_ stays as it is until the next press; clearing the start is enough to make later moves do
// nothing.
void HeaderEdgeDrag::up() { dragStartX_.reset(); }

// Watches the child's mouse events without consuming them, so the child still handles its own
// taps. An event the child ignores is passed on by Qt to this widget's handlers as well; since
// both paths use the global x, the repeat changes nothing.
bool HeaderEdgeDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == child_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    down(static_cast<QMouseEvent*>(event)->globalPosition().x());
                break;
            case QEvent::MouseMove: moved(static_cast<QMouseEvent*>(event)->globalPosition().x()); break;
            case QEvent::MouseButtonRelease: up(); break;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HeaderEdgeDrag::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) down(event->globalPosition().x());
}
void HeaderEdgeDrag::mouseMoveEvent(QMouseEvent* event) { moved(event->globalPosition().x()); }
void HeaderEdgeDrag::mouseReleaseEvent(QMouseEvent*) { up(); }

void HeaderEdgeDrag::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

// ---- parts

// A text scaled down (never up) to fit its box, aligned within it.
class KivoDeckPanel::FitText : public QWidget {
public:
    using QWidget::QWidget;
    // The font is set on the widget itself because natural() measures with font(); changing the
    // style without it would leave the measured size and the painted text out of step.
    void set(const QString& text, const TextStyle& style, Qt::Alignment alignment) {
        text_ = text;
        style_ = style;
        alignment_ = alignment;
        setFont(style.font(font()));
        update();
    }
    QString text() const { return text_; }
    // The unscaled size of the text. place() also uses it to share out the time row, so it must
    // not depend on the widget's current size.
    QSizeF natural() const {
        const QFontMetricsF metrics(font());
        return {metrics.horizontalAdvance(text_), metrics.height()};
    }
    // The tighter of the two directions decides, capped at 1. A text of 200 by 80 in a box of 100
    // by 60 gives min(1, 0.5, 0.75) = 0.5. An empty text has no width, and the early return keeps
    // it from being a divisor.
    double scale() const {
        const QSizeF n = natural();
        if (n.isEmpty()) return 1;
        return std::min({1.0, width() / n.width(), height() / n.height()});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (text_.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QSizeF n = natural();
        const double s = scale();
        double x = (width() - n.width() * s) / 2;
        if (alignment_ & Qt::AlignLeft) x = 0;
        if (alignment_ & Qt::AlignRight) x = width() - n.width() * s;
        // Translating before scaling keeps the offset in widget pixels; after the scale, the text
        // is drawn in its natural rectangle. The alignment is therefore worked out on the scaled
        // width, and the text is centred vertically whatever the alignment.
        painter.translate(x, (height() - n.height() * s) / 2);
        painter.scale(s, s);
        painter.setFont(font());
        painter.setPen(style_.color);
        painter.drawText(QRectF(QPointF(0, 0), n), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    TextStyle style_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

// The deck's BPM and key readings in a row 10 px apart, scaled down to fit.
class KivoDeckPanel::BpmKeyGroup : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int kGap = 10;
    void set(QStringList items, Qt::Alignment alignment) {
        items_ = std::move(items);
        alignment_ = alignment;
        setFont(KivoTextStyles::heavy22().font(font()));
        update();
    }
    const QStringList& items() const { return items_; }
    // Each reading takes its text width plus 24, and the gaps lie between boxes only: texts 80 and
    // 30 wide give 10 + 104 + 54 = 168. paintEvent() repeats the same 24, so the two must change
    // together or the boxes will no longer match the measured width.
    QSizeF natural() const {
        if (items_.isEmpty()) return {0, 0};
        const QFontMetricsF metrics(font());
        double w = kGap * (items_.size() - 1);
        for (const QString& item : items_) w += metrics.horizontalAdvance(item) + 24;
        return {w, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (items_.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF n = natural();
        const double s = std::min({1.0, width() / n.width(), height() / n.height()});
        // Anything other than right alignment starts at the left edge; centring is not supported
        // here.
        const double x = (alignment_ & Qt::AlignRight) ? width() - n.width() * s : 0;
        painter.translate(x, (height() - n.height() * s) / 2);
        painter.scale(s, s);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        double at = 0;
        for (const QString& item : items_) {
            const QRectF box(at, 0, metrics.horizontalAdvance(item) + 24, n.height());
            painter.setPen(QPen(kIdleBorder, 1.5));
            painter.setBrush(QColor::fromRgba(0xFF1A1A1E));
            // Half of the 1.5 pen width is taken off on each side, so the whole stroke stays
            // within the box.
            painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
            painter.setPen(KivoTextStyles::light());
            painter.drawText(box, Qt::AlignCenter, item);
            at += box.width() + kGap;
        }
    }

private:
    QStringList items_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// "Choose a track" on one line with an ellipsis, after a library icon when the control is wide enough.
class KivoDeckPanel::ChooseFace : public QWidget {
public:
    using QWidget::QWidget;
    void set(const QString& text, const TextStyle& style) {
        text_ = text;
        style_ = style;
        setFont(style.font(font()));
        update();
    }
    // Judged by the width of the surrounding control, not of this face, whose own width is smaller
    // by whatever margins the control keeps. Without a parent there is no icon.
    bool showsIcon() const { return parentWidget() && parentWidget()->width() >= kChooseIconMinWidth; }
    int iconSize() const { return int(style_.size.value_or(14)) + 8; }
    // Cuts the text to what is left beside the icon and its gap of 10. With a style size of 18 the
    // icon is 26, so a face 200 wide leaves 200 - 36 = 164 for the text. The room is held at zero
    // or more for faces narrower than the icon.
    QString shownText() const {
        const int room = width() - (showsIcon() ? iconSize() + 10 : 0);
        return QFontMetrics(font()).elidedText(text_, Qt::ElideRight, std::max(0, room));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        const QString shown = shownText();
        const double textW = metrics.horizontalAdvance(shown);
        const double iconW = showsIcon() ? iconSize() + 10 : 0;
        // Icon and text are centred as one group; when they do not fit, the group starts at the
        // left edge rather than at a negative x.
        double x = std::max(0.0, (width() - textW - iconW) / 2);
        if (showsIcon()) {
            paintLineIcon(painter, LineIconKind::musicNote, QRectF(x, (height() - iconSize()) / 2.0, iconSize(), iconSize()),
                          style_.color);
            x += iconW;
        }
        painter.setFont(font());
        painter.setPen(style_.color);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    TextStyle style_;
};

// A chevron to the deck's edge beside the deck's letter, mirrored for deck B.
class KivoDeckPanel::HideFace : public QWidget {
public:
    static constexpr int kIcon = 24;
    static constexpr int kSpacing = 2;
    explicit HideFace(DeckId deck) : deck_(deck) { setFont(KivoTextStyles::heavy22().font(font())); }
    // The chevron, the gap and the letter side by side. paintEvent() centres a block of exactly
    // this width, so both must count the same parts.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {kIcon + kSpacing + metrics.horizontalAdvance(letter()), std::max(kIcon, metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        const int textW = metrics.horizontalAdvance(letter());
        const int x0 = (width() - sizeHint().width()) / 2;
        const bool mirrored = deck_ == DeckId::b;
        // On deck B the letter comes first and the chevron follows it, which keeps the chevron on
        // the outer side.
        const QRectF icon(mirrored ? x0 + textW + kSpacing : x0, (height() - kIcon) / 2.0, kIcon, kIcon);
        paintLineIcon(painter, mirrored ? LineIconKind::chevronRight : LineIconKind::chevronLeft, icon,
                      KivoTextStyles::light());
        painter.setFont(font());
        painter.setPen(KivoTextStyles::light());
        painter.drawText(QRectF(mirrored ? x0 : x0 + kIcon + kSpacing, 0, textW, height()), Qt::AlignCenter, letter());
    }

private:
    QString letter() const { return deckName(deck_).toUpper(); }
    DeckId deck_;
};

// ---- KivoDeckPanel

QString KivoDeckPanel::overviewKey(DeckId deck) { return QStringLiteral("kivoDjDeckOverview-") + deckName(deck); }
QString KivoDeckPanel::remainingKey(DeckId deck) { return QStringLiteral("kivoDjDeckRemaining-") + deckName(deck); }
QString KivoDeckPanel::settingsKey(DeckId deck) { return QStringLiteral("kivoDjDeckSettings-") + deckName(deck); }
QString KivoDeckPanel::trackKey(DeckId deck) { return QStringLiteral("kivoDjDeckTrack-") + deckName(deck); }
QString KivoDeckPanel::hideKey(DeckId deck) { return QStringLiteral("kivoDjHideDeck-") + deckName(deck); }

int KivoDeckPanel::insetOf(KivoDeckPanelForm form) { return form == KivoDeckPanelForm::phone ? 8 : 14; }
int KivoDeckPanel::headerGapOf(KivoDeckPanelForm form) { return form == KivoDeckPanelForm::phone ? 4 : 8; }
int KivoDeckPanel::hideWidthOf(KivoDeckPanelForm form) { return form == KivoDeckPanelForm::phone ? 48 : 64; }

// The scheduler is required, as build() dereferences it for the title's marquee; the assertion
// checks this in debug builds only.
KivoDeckPanel::KivoDeckPanel(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    Q_ASSERT(inputs_.scheduler);
    build();
}

KivoDeckPanel::~KivoDeckPanel() = default;

QWidget* KivoDeckPanel::remaining() const { return remaining_; }
QString KivoDeckPanel::remainingText() const { return remaining_->text(); }
QWidget* KivoDeckPanel::bpmAndKey() const { return bpmKey_; }
QWidget* KivoDeckPanel::chooseTrackFace() const { return chooseFace_; }
bool KivoDeckPanel::chooseTrackShowsIcon() const { return chooseFace_->showsIcon(); }
QString KivoDeckPanel::chooseTrackText() const { return chooseFace_->shownText(); }

// A rebuild is needed when something that build() fixes has changed: the deck decides keys and
// mirroring, and the form decides whether there is a track icon. For wrapOverview only its
// presence is compared, so replacing one wrapper with another keeps the overview host already
// built.
void KivoDeckPanel::setInputs(Inputs inputs) {
    const bool rebuild = inputs.deck != inputs_.deck || inputs.form != inputs_.form ||
                         bool(inputs.wrapOverview) != bool(inputs_.wrapOverview);
    inputs_ = std::move(inputs);
    if (rebuild) {
        // Direct children are enough, since deleting one takes its own descendants with it; a
        // recursive list would hold widgets already deleted by their parents. The member pointers
        // dangle from here until build() assigns them again, so nothing may use them in between.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        build();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
    } else {
        refresh();
    }
}

// The target of the edge drags. A given onHide replaces the layout's own hiding rather than adding
// to it; with neither set, the drag has no effect.
void KivoDeckPanel::hideDeck(DeckId deck) {
    if (inputs_.onHide) inputs_.onHide(deck);
    else if (inputs_.layout) inputs_.layout->hide(deck);
}

// Creates the children and connects their actions; texts, colours that follow the deck and
// geometry are left to refresh(). The tap handlers read inputs_ when they run, not when they are
// created, so a setInputs() without a rebuild still reaches them.
void KivoDeckPanel::build() {
    const DeckId deck = inputs_.deck;
    const bool mirrored = deck == DeckId::b;
    const auto hideAction = [this](DeckId d) { hideDeck(d); };

    auto* hideFace = new HideFace(deck);
    hide_ = control(hideKey(deck), hideFace, nullptr);
    hide_->layout()->setContentsMargins(2, 0, 2, 0);
    hide_->setOnTap([this] {
        if (!inputs_.layout) return;
        // When a deck was already hidden, the tap swaps which deck fills the screen instead of
        // hiding this one too. Despite its name, hiddenAtBuild_ is updated by each refresh(), so
        // it tells the state at the last refresh rather than at the tap.
        if (hiddenAtBuild_) inputs_.layout->swapFullScreenDeck();
        else inputs_.layout->hide(inputs_.deck);
    });
    hideDrag_ = new HeaderEdgeDrag(deck, hideAction, hide_, this);

    const bool phone = inputs_.form == KivoDeckPanelForm::phone;
    auto* trackFace = new QWidget;
    auto* trackRow = new QHBoxLayout(trackFace);
    trackRow->setContentsMargins(0, 0, 0, 0);
    trackRow->setSpacing(8);
    title_ = new KivoMarqueeText(*inputs_.scheduler, QString(), titleStyle(inputs_));
    title_->setAlignment(mirrored ? Qt::AlignRight : Qt::AlignLeft);
    // Null on the phone form, so each use of trackIcon_ needs a check.
    trackIcon_ = phone ? nullptr : new LineIcon(LineIconKind::musicNote, 20);
    if (trackIcon_) trackIcon_->setColor(kTrackIcon);
    if (trackIcon_ && !mirrored) trackRow->addWidget(trackIcon_);
    // The stretch gives the title all the width the icon leaves; the icon is added before it on
    // deck A and after it on deck B.
    trackRow->addWidget(title_, 1);
    if (trackIcon_ && mirrored) trackRow->addWidget(trackIcon_);
    track_ = control(trackKey(deck), trackFace, nullptr);
    track_->setColours(Qt::transparent, Qt::transparent);
    // With no alignment set, a Qt layout stretches the widget over its whole cell, so the title
    // gets the full width of the control instead of its size hint.
    track_->layout()->setAlignment(trackFace, {});
    track_->layout()->setContentsMargins(phone ? 2 : 6, 0, phone ? 2 : 6, 0);
    track_->setOnTap([this] {
        if (inputs_.onTrack) inputs_.onTrack(inputs_.deck);
    });
    trackDrag_ = new HeaderEdgeDrag(deck, hideAction, track_, this);
    // Has no child: it fills the gap in the big form's header when there is no track, so that the
    // hide drag still works there.
    emptyDrag_ = new HeaderEdgeDrag(deck, hideAction, nullptr, this);

    chooseFace_ = new ChooseFace;
    // Shares trackKey() with track_. place() shows track_ when the deck has a track and this
    // control when it has none, so the key stands for whichever control opens the track choice.
    choose_ = control(trackKey(deck), chooseFace_, nullptr);
    choose_->setRadius(14);
    choose_->layout()->setAlignment(chooseFace_, {});
    choose_->setOnTap([this] {
        if (inputs_.onTrack) inputs_.onTrack(inputs_.deck);
    });
    chooseDrag_ = new HeaderEdgeDrag(deck, hideAction, choose_, this);

    auto* tune = new LineIcon(LineIconKind::tune, 26);
    tune->setColor(KivoTextStyles::light());
    settings_ = control(settingsKey(deck), tune, this);
    settings_->setColours(kSettingsFill, kIdleBorder);
    settings_->setOnTap([this] {
        if (inputs_.onSettings) inputs_.onSettings(inputs_.deck);
    });

    remaining_ = new FitText(this);
    remaining_->setObjectName(remainingKey(deck));
    // The time and the readings only display; mouse events pass through them to the panel.
    remaining_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bpmKey_ = new BpmKeyGroup(this);
    bpmKey_->setAttribute(Qt::WA_TransparentForMouseEvents);

    overview_ = new KivoTrackOverview({deck, inputs_.wave, inputs_.positions});
    overview_->setObjectName(overviewKey(deck));
    // The wrapper must return a widget, never null, as it is given a parent on the next line. It
    // must also keep overview_ alive for as long as the host lives, because refresh() goes on
    // writing to overview_ directly.
    overviewHost_ = inputs_.wrapOverview ? inputs_.wrapOverview(deck, overview_) : overview_;
    overviewHost_->setParent(this);

    // Starts with empty inputs, since the refresh() below fills them. That call has to stay last:
    // it touches all the children made above.
    transport_ = new KivoTransport(KivoTransport::Inputs{}, this);
    refresh();
}

// Writes all inputs into the children, then lays them out. It is safe to repeat, creates no
// widgets, and needs build() to have run. The texts come from kivoTextsOf(this), so they depend on
// where the panel sits and are written again by showEvent().
void KivoDeckPanel::refresh() {
    const Inputs& in = inputs_;
    const KivoDeckView& view = in.view;
    const AppLocalizations& t = kivoTextsOf(this);
    const QString letter = deckName(in.deck).toUpper();
    const bool mirrored = in.deck == DeckId::b;
    hiddenAtBuild_ = in.layout && in.layout->hiddenDeck().has_value();

    const QColor deckColour = KivoPalette::deck(in.deck);
    hide_->setColours(KivoPalette::deckTint(deckColour), deckColour);
    hide_->setAccessibleName(mirrored ? t.pick(QStringLiteral("Hide deck B at the right edge"),
                                               QStringLiteral("Ocultar el deck B en el borde derecho"),
                                               QStringLiteral("Esconder o deck B na borda direita"))
                                      : t.pick(QStringLiteral("Hide deck A at the left edge"),
                                               QStringLiteral("Ocultar el deck A en el borde izquierdo"),
                                               QStringLiteral("Esconder o deck A na borda esquerda")));

    const QString title = view.title.value_or(QString());
    title_->setStyle(titleStyle(in));
    title_->setText(title);
    track_->setAccessibleName(t.pick(QStringLiteral("Deck %1 track: %2. Tap to choose another").arg(letter, title),
                                     QStringLiteral("Música del deck %1: %2. Toca para elegir otra").arg(letter, title),
                                     QStringLiteral("Música do deck %1: %2. Toque para escolher outra").arg(letter, title)));

    choose_->setColours(KivoPalette::deckTint(deckColour), deckColour);
    chooseFace_->set(t.pick(QStringLiteral("Choose a track"), QStringLiteral("Elegir música"), QStringLiteral("Escolher música")),
                     chooseStyle(in.form));
    choose_->setAccessibleName(t.pick(QStringLiteral("Choose a track for deck %1").arg(letter),
                                      QStringLiteral("Elegir música para el deck %1").arg(letter),
                                      QStringLiteral("Escolher música para o deck %1").arg(letter)));
    settings_->setAccessibleName(t.pick(QStringLiteral("Deck %1 settings").arg(letter),
                                        QStringLiteral("Ajustes del deck %1").arg(letter),
                                        QStringLiteral("Ajustes do deck %1").arg(letter)));

    const bool big = in.form == KivoDeckPanelForm::big;
    if (view.remaining) {
        // The spoken name takes the time without the minus sign, which is added to the painted
        // text alone.
        const QString r = minutesAndSeconds(*view.remaining);
        remaining_->set(kMinus + r, remainingStyle(in),
                        big ? (mirrored ? Qt::AlignRight : Qt::AlignLeft) : Qt::AlignHCenter);
        remaining_->setAccessibleName(t.pick(QStringLiteral("Deck %1 time remaining: %2").arg(letter, r),
                                             QStringLiteral("Tiempo restante del deck %1: %2").arg(letter, r),
                                             QStringLiteral("Tempo restante do deck %1: %2").arg(letter, r)));
    } else {
        remaining_->set(QString(), remainingStyle(in), Qt::AlignHCenter);
        remaining_->setAccessibleName(QString());
    }

    QStringList readings;
    if (view.bpm) readings << fixedDecimals(*view.bpm, 1) + QStringLiteral(" BPM");
    if (view.key && !view.key->isEmpty()) readings << *view.key;
    // Reversed on deck B so that the key stays nearest the desk's centre on both decks: BPM then
    // key on A, key then BPM on B. The spoken text below keeps the tempo first on either deck.
    if (mirrored) std::reverse(readings.begin(), readings.end());
    bpmKey_->set(readings, mirrored ? Qt::AlignLeft : Qt::AlignRight);
    QStringList spoken;
    if (view.bpm) {
        const QString bpm = fixedDecimals(*view.bpm, 1);
        spoken << t.pick(QStringLiteral("Deck %1 tempo: %2 BPM").arg(letter, bpm),
                         QStringLiteral("Tempo del deck %1: %2 BPM").arg(letter, bpm),
                         QStringLiteral("Andamento do deck %1: %2 BPM").arg(letter, bpm));
    }
    if (view.key && !view.key->isEmpty())
        spoken << t.pick(QStringLiteral("Deck %1 key: %2").arg(letter, *view.key),
                         QStringLiteral("Tonalidad del deck %1: %2").arg(letter, *view.key),
                         QStringLiteral("Tom do deck %1: %2").arg(letter, *view.key));
    bpmKey_->setAccessibleName(spoken.join(QStringLiteral(", ")));

    overview_->setInputs({in.deck, in.wave, in.positions});

    KivoTransport::Inputs tr;
    tr.deck = in.deck;
    tr.playing = playing(view);
    tr.atCuePoint = view.atCuePoint;
    tr.syncOn = view.syncOn;
    tr.canPlay = view.hasTrack && view.playable;
    // A playing deck keeps its cue even when the track is not marked playable, whereas canPlay
    // needs playable in any case.
    tr.canCue = view.hasTrack && (view.playable || tr.playing);
    tr.hasTrack = view.hasTrack;
    tr.onPlay = in.onPlay;
    tr.onCueDown = in.onCueDown;
    tr.onCueUp = in.onCueUp;
    tr.onSync = in.onSync;
    tr.gap = in.form == KivoDeckPanelForm::phone ? 6 : 8;
    tr.playIconSize = in.form == KivoDeckPanelForm::phone ? 40 : 60;
    transport_->setInputs(std::move(tr));

    // Must follow the texts above, because the time row is divided by the natural widths of the
    // new time and readings.
    place();
    update();
}

// The width of the time in the compact and phone headers: a cap, reduced when the row is short of
// room. The three gaps are those between the row's four items. On a phone panel 300 wide the room
// is 300 - 16 - 48 - 96 - 12 = 128, so the cap of 70 applies; at 220 the room is 48 and the time
// gets 48; at 150 it would be negative and becomes 0.
int KivoDeckPanel::headerTimeWidth() const {
    const KivoDeckPanelForm form = inputs_.form;
    const int cap = form == KivoDeckPanelForm::phone ? 70 : 104;
    const int room = width() - 2 * insetOf(form) - hideWidthOf(form) - 96 - 3 * headerGapOf(form);
    return std::max(0, std::min(cap, room));
}

// Zero means no overview: place() then hides the strip and leaves out the gap above it. The phone
// form gives zero whatever the sizing says.
int KivoDeckPanel::overviewHeight() const {
    switch (inputs_.form) {
        case KivoDeckPanelForm::big:
        case KivoDeckPanelForm::compact:
            if (inputs_.sizing.ownSizes) return int(std::round(inputs_.sizing.overviewHeight));
            return inputs_.form == KivoDeckPanelForm::big ? 26 : 22;
        case KivoDeckPanelForm::phone: break;
    }
    return 0;
}

int KivoDeckPanel::timeRowHeight() const {
    return inputs_.sizing.ownSizes ? int(std::round(inputs_.sizing.timeRowHeight)) : 56;
}

// Lays the items out in one row between the insets. A negative width marks the flexible item,
// which receives all the remaining room; pass at most one, since a second would receive the same
// amount again and overrun the row. With 572 of room, fixed items of 64 and 56 and two gaps of 8,
// the flexible item gets 572 - 136 = 436.
void KivoDeckPanel::placeRow(const QList<std::pair<QWidget*, int>>& items, int y, int height) {
    const int inset = insetOf(inputs_.form);
    const int gap = headerGapOf(inputs_.form);
    const int room = width() - 2 * inset;
    int fixed = gap * int(items.size() - 1);
    for (const auto& [widget, w] : items)
        if (w >= 0) fixed += w;
    const int flex = std::max(0, room - fixed);
    QList<std::pair<QWidget*, int>> ordered = items;
    // Callers list the items from the outer edge inwards, so deck B needs the order reversed to
    // put the hide control at its right edge.
    if (inputs_.deck == DeckId::b) std::reverse(ordered.begin(), ordered.end());
    int x = inset;
    for (const auto& [widget, w] : ordered) {
        const int wide = w >= 0 ? w : flex;
        widget->setGeometry(x, y, wide, height);
        x += wide + gap;
    }
}

// Sets geometry and visibility from the inputs and the current size, working down from the top
// with y as the next free position. It changes no texts, so a resize can call it alone.
void KivoDeckPanel::place() {
    const Inputs& in = inputs_;
    const int inset = insetOf(in.form);
    const int room = std::max(0, width() - 2 * inset);
    const int hideW = hideWidthOf(in.form);
    const bool big = in.form == KivoDeckPanelForm::big;
    const bool hasTrack = in.view.hasTrack;
    const bool mirrored = in.deck == DeckId::b;
    // The drags need the panel's width, not their own, as the distance that hides a deck is a
    // third of the panel.
    for (HeaderEdgeDrag* drag : {hideDrag_, trackDrag_, emptyDrag_, chooseDrag_}) drag->setPanelWidth(width());

    trackDrag_->setVisible(hasTrack);
    emptyDrag_->setVisible(!hasTrack && big);
    chooseDrag_->setVisible(!hasTrack);
    remaining_->setVisible(hasTrack && in.view.remaining.has_value());
    bpmKey_->setVisible(hasTrack && big);

    int y = inset;
    if (hasTrack) {
        QList<std::pair<QWidget*, int>> row{{hideDrag_, hideW}, {trackDrag_, -1}};
        // The slot is reserved even when no remaining time is known and remaining_ is hidden, so
        // the title keeps its width when the time appears.
        if (!big) row.append({remaining_, headerTimeWidth()});
        row.append({settings_, kSettingsWidth});
        placeRow(row, y, kHeaderHeight);
        y += kHeaderHeight;
        if (big) {
            y += kRowGap;
            const int th = timeRowHeight();
            const QSizeF r = in.view.remaining ? remaining_->natural() : QSizeF();
            const QSizeF b = bpmKey_->natural();
            // Rounded up, so that a fraction of a pixel does not make the text shrink.
            int rw = int(std::ceil(r.width()));
            int bw = int(std::ceil(b.width()));
            // When both do not fit, the time keeps at least half the room if it needs that much,
            // and more if the readings leave it. With 300 of room, 200 and 180 become 150 and 150,
            // while 200 and 120 become 180 and 120. Both widgets scale their content down to the
            // width they get.
            if (rw + bw > room) {
                rw = std::min(rw, std::max(room / 2, room - bw));
                bw = std::min(bw, room - rw);
            }
            // The time towards the deck's outer edge, the readings towards the desk's centre.
            const int left = inset;
            const int right = inset + room;
            remaining_->setGeometry(mirrored ? right - rw : left, y, rw, th);
            bpmKey_->setGeometry(mirrored ? left : right - bw, y, bw, th);
            y += th;
        }
    } else if (big) {
        placeRow({{hideDrag_, hideW}, {emptyDrag_, -1}, {settings_, kSettingsWidth}}, y, kHeaderHeight);
        y += kHeaderHeight + kRowGap;
        // 56 is also the default of timeRowHeight(), so with default sizes loading a track leaves
        // the overview and transport where they were.
        chooseDrag_->setGeometry(inset, y, room, 56);
        y += 56;
    } else {
        placeRow({{hideDrag_, hideW}, {chooseDrag_, -1}, {settings_, kSettingsWidth}}, y, kHeaderHeight);
        y += kHeaderHeight;
    }

    const int oh = overviewHeight();
    overviewHost_->setVisible(oh > 0);
    if (oh > 0) {
        y += kRowGap;
        overviewHost_->setGeometry(inset, y, room, oh);
        y += oh;
    }
    y += kRowGap;
    // The transport takes whatever height is left above the bottom inset, down to zero on a panel
    // too low for its rows.
    transport_->setGeometry(inset, y, room, std::max(0, height() - inset - y));
}

QColor KivoDeckPanel::borderColour() const {
    return playing(inputs_.view) ? KivoPalette::deck(inputs_.deck) : kIdleBorder;
}

void KivoDeckPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColour(), 1));
    painter.setBrush(kPanelFill);
    // The half pixel inset puts the 1 px border on pixel centres, so it stays sharp and is not
    // clipped at the panel's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

void KivoDeckPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KivoDeckPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // the texts follow the language of the screen it now lives in
}

}  // namespace quorvalen
