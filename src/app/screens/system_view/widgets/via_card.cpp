/*
 * Builds and paints the card of one way: a headline, a gain bar, settings that fold away and an
 * optional mute target. New inputs, a new language or a new palette go through refresh, which
 * hands content to the children, sets the two animations and ends with arrange. The decoration
 * animation blends colours and opacities between two stored states; the unfolding animation drives
 * the height of the settings and with it the card's height. Heights are computed from widths by
 * hand, so a heightForWidth must use the same numbers as the arrange that places the parts.
 */
#include "screens/system_view/widgets/via_card.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "widgets/animated_drawing.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/system_view/widgets/setting_glyph.h"
#include "screens/system_view/widgets/via_card_parts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {

constexpr int kStripe = 5;
constexpr int kPad = 12;
constexpr int kRowHeight = 26;
// Below this width the name block moves the input tag and the text of what plays to a second line.
constexpr int kNameBreak = 220;
constexpr int kOneRowOfSettings = 340;
const SystemSetting kAllSettings[] = {SystemSetting::gain,     SystemSetting::highPass, SystemSetting::lowPass,
                                      SystemSetting::delay,    SystemSetting::polarity, SystemSetting::mute,
                                      SystemSetting::routing};

// The colour a over base, as one opaque colour.
QColor over(const QColor& a, const QColor& base) {
    // The alpha becomes the blend weight and the result is opaque: a colour at alpha 0.16 gives 16
    // % of itself and 84 % of the base.
    const double t = a.alphaF();
    QColor solid = a;
    solid.setAlpha(255);
    return lerpColor(base, solid, t);
}

QFont fontOf(int size, int weight, bool tabular = false) {
    QFont font;
    if (tabular) font.setFamily(AppTypography::tabularFamily());
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void makeTransparent(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

namespace via_card {

// The gain text, framed and tappable while the card is unfolded.
class GainReadout : public QWidget {
public:
    GainReadout(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
        text_ = new Swapping(scheduler, Qt::AlignRight, this);
    }
    void setContent(const QString& text, const QString& key, std::function<void()> onTap) {
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        text_->setContent(text, fontOf(20, 800, true), theme.textPrimary);
        // The tap function decides the whole look: with one there is a frame, padding, a hand
        // cursor and an object name, without one plain text.
        onTap_ = std::move(onTap);
        setObjectName(onTap_ ? key : QString());
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        updateGeometry();
        update();
    }
    QString text() const { return text_->text(); }
    QSize sizeHint() const override {
        const QSize inner = text_->sizeHint();
        // The frame costs 10 pixels on each side, the same pad that resizeEvent takes off, and 26
        // is the least height, equal to a name row.
        return {inner.width() + (onTap_ ? 20 : 0), std::max(inner.height() + (onTap_ ? 8 : 0), 26)};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int pad = onTap_ ? 10 : 0;
        text_->setGeometry(pad, 0, std::max(0, width() - 2 * pad), height());
    }
    void paintEvent(QPaintEvent*) override {
        if (!onTap_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QuorvalenTheme::of(this).frameOutline, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    // Without a tap function the press is passed up, so that a click on the plain text counts as a
    // click on the card.
    void mousePressEvent(QMouseEvent* event) override { onTap_ ? event->accept() : event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!onTap_) return event->ignore();
        if (rect().contains(event->position().toPoint())) onTap_();
    }

private:
    Swapping* text_;
    std::function<void()> onTap_;
};

// The way's name, its outputs badge, its input tag and what it plays; half strength while muted.
class NameBlock : public QWidget {
public:
    explicit NameBlock(QWidget* parent) : QWidget(parent) {
        makeTransparentExceptChildren();
        badge = new OutputsBadge(this);
        input = new InputTag(this);
        // An empty widget laid over the tag; refresh gives it an object name and shows it while
        // the tag can be tapped. It lets the mouse through, so the tag itself gets the tap.
        routingFrame = new QWidget(input);
        makeTransparent(routingFrame);
    }
    void makeTransparentExceptChildren() {}

    QString name;
    std::optional<QString> what;
    OutputsBadge* badge;
    InputTag* input;
    QWidget* routingFrame;
    bool hasBadge = false;
    bool hasInput = false;

    int heightForWidth(int width) const override { return twoRows(width) ? 2 * kRowHeight : kRowHeight; }
    // Two rows need both a narrow block and a text to put there. arrange makes the same choice,
    // and the two must agree or the second row would be cut off.
    bool twoRows(int width) const { return width < kNameBreak && what.has_value(); }

    // Places the parts from left to right. It must be called after the public fields change, since
    // an unchanged size brings no resize event.
    void arrange() {
        const int b = width();
        const QFontMetricsF nameMetrics(nameFont());
        int x = 0;
        const int badgeW = hasBadge ? badge->sizeHint().width() : 0;
        // A wide block gives the name its full text width and leaves the rest of the line to the
        // parts after it. A narrow one gives it the room the badge leaves, and paintEvent elides
        // what does not fit.
        const int nameRoom = b >= kNameBreak ? int(std::ceil(nameMetrics.horizontalAdvance(name)))
                                             : std::max(0, b - (hasBadge ? badgeW + 6 : 0));
        nameBox = QRect(0, 0, std::min(nameRoom, b), kRowHeight);
        x = nameBox.right() + 1;
        badge->setVisible(hasBadge);
        if (hasBadge) {
            badge->setGeometry(x + 6, (kRowHeight - 20) / 2, badgeW, 20);
            x += 6 + badgeW;
        }
        input->setVisible(hasInput);
        // An empty box tells paintEvent to draw no text; inputLine fills it when there is one.
        whatBox = QRect();
        if (b >= kNameBreak) {
            inputLine(x, 0, b - x, 8);
        } else if (!what) {
            if (hasInput) {
                input->setWidthLimit(std::max(0.0, 0.5 * b));
                const int w = std::min(input->sizeHint().width(), std::max(0, b - x - 6));
                input->setGeometry(x + 6, (kRowHeight - 24) / 2, w, 24);
            }
        } else {
            inputLine(0, kRowHeight, b, 0);
        }
        routingFrame->setGeometry(input->rect());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        QFont font = nameFont();
        painter.setFont(font);
        painter.setPen(theme.textPrimary);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(name, Qt::ElideRight, nameBox.width()));
        if (what && whatBox.width() > 0) {
            const QFont whatFont = fontOf(12, 500);
            painter.setFont(whatFont);
            painter.setPen(theme.textSecondary);
            painter.drawText(whatBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(whatFont).elidedText(*what, Qt::ElideRight, whatBox.width()));
        }
    }
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    static QFont nameFont() {
        QFont font = fontOf(17, 800);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        return font;
    }
    // The lead space, the input tag and the what text along one line.
    void inputLine(int x, int y, int room, int lead) {
        // The tag may take the room left after the lead and the 8-pixel gap before the text. In a
        // room of 200 with a lead of 8 and a text, that is 184; the text gets what the tag leaves
        // over.
        const int reserve = lead + (what ? 8 : 0);
        int at = x + lead;
        if (hasInput) {
            input->setWidthLimit(std::max(0, room - reserve));
            const int w = std::min(input->sizeHint().width(), std::max(0, room - reserve));
            input->setGeometry(at, y + (kRowHeight - 24) / 2, w, 24);
            at += w;
        }
        if (what) {
            if (hasInput) at += 8;
            whatBox = QRect(at, y, std::max(0, x + room - at), kRowHeight);
        }
    }
    QRect nameBox;
    QRect whatBox;
};

// The top row: the name block, then the folded marks, the mute marks and the gain readout.
class Headline : public QWidget {
public:
    Headline(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
        name = new NameBlock(this);
        // The fade sits on the name block alone, so the marks and the gain beside it keep their
        // strength while the way is muted.
        nameFade = new QGraphicsOpacityEffect(name);
        nameFade->setOpacity(1);
        name->setGraphicsEffect(nameFade);
        delayGlyph = new SettingGlyph(SettingGlyphKind::delay, std::nullopt, QSize(18, 12), this);
        delayText = new Swapping(scheduler, Qt::AlignLeft, this);
        invertedWave = new PolarityWave(scheduler, this);
        pill = new Pill(this);
        muted = new MutedOutputs(this);
        gain = new GainReadout(scheduler, this);
        for (QWidget* w : std::initializer_list<QWidget*>{delayGlyph, delayText, invertedWave, pill, muted})
            makeTransparent(w);
    }

    NameBlock* name;
    QGraphicsOpacityEffect* nameFade;
    SettingGlyph* delayGlyph;
    Swapping* delayText;
    PolarityWave* invertedWave;
    Pill* pill;
    MutedOutputs* muted;
    GainReadout* gain;
    bool showDelay = false;
    bool showInverted = false;
    bool showPill = false;
    bool showMuted = false;

    // Adds up the shown marks with their gaps, then the gain. The gaps must match the ones passed
    // to place in arrange, or the row would not end where the name block expects it.
    int rightWidth() const {
        int w = 0;
        if (showDelay) w += 18 + 4 + delayText->sizeHint().width() + 12;
        if (showInverted) w += 18 + 12;
        if (showPill) w += pill->sizeHint().width() + 8;
        if (showMuted) w += muted->sizeHint().width() + 8;
        return w + gain->sizeHint().width();
    }
    int heightForWidth(int width) const override {
        const int right = std::min(rightWidth(), int(0.66 * width));
        return std::max(name->heightForWidth(std::max(0, width - right - 8)), gain->sizeHint().height());
    }
    void arrange() {
        const int c = width();
        const int right = std::min(rightWidth(), int(0.66 * c));
        const int nameWidth = std::max(0, c - right - 8);
        name->setGeometry(0, 0, nameWidth, name->heightForWidth(nameWidth));
        // setGeometry alone lays out nothing when the size stays the same but the name or the
        // badge has changed.
        name->arrange();
        // Right to left from the edge; the gain readout gives way when the block is too wide.
        int x = c;
        // Only the gain shrinks when the cap of 66 % applies. At a width of 300 the cap is 198; if
        // the row wants 240, of which 90 are gain, the marks keep 150 and the gain gets 48.
        const int gainW = std::max(0, std::min(gain->sizeHint().width(), right - (rightWidth() - gain->sizeHint().width())));
        x -= gainW;
        gain->setGeometry(x, 0, gainW, gain->sizeHint().height());
        const int mid = gain->sizeHint().height() / 2;
        auto place = [&](QWidget* w, bool shown, QSize size, int after) {
            w->setVisible(shown);
            if (!shown) return;
            x -= after + size.width();
            w->setGeometry(x, mid - size.height() / 2, size.width(), size.height());
        };
        // The order of these calls is the order on screen read from the right, and the delay sign
        // comes last because it stands left of its text.
        place(muted, showMuted, muted->sizeHint(), 8);
        place(pill, showPill, pill->sizeHint(), 8);
        place(invertedWave, showInverted, QSize(18, 12), 12);
        place(delayText, showDelay, delayText->sizeHint(), 12);
        place(delayGlyph, showDelay, QSize(18, 12), 4);
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
};

// The four settings of an unfolded card, in one row from 340 px on, else in two.
class SettingsBlock : public QWidget {
public:
    SettingsBlock(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
        for (int i = 0; i < 4; ++i) settings[i] = new Setting(scheduler, this);
    }
    Setting* settings[4];

    int perRow(int width) const { return width >= kOneRowOfSettings ? 4 : 2; }
    int rowsFor(int width) const { return 4 / perRow(width); }
    int heightForWidth(int width) const override {
        const int n = perRow(width);
        // The gaps come off first: 340 pixels give four cells of (340 - 24) / 4 = 79, and 300
        // pixels give two of (300 - 8) / 2 = 146.
        const int cell = (width - 8 * (n - 1)) / n;
        int total = 0;
        for (int row = 0; row < rowsFor(width); ++row) {
            int h = 0;
            for (int i = 0; i < n; ++i) h = std::max(h, settings[row * n + i]->heightForWidth(cell));
            total += h + (row > 0 ? 6 : 0);
        }
        return total;
    }
    void arrange(int width) {
        const int n = perRow(width);
        const int cell = (width - 8 * (n - 1)) / n;
        int y = 0;
        for (int row = 0; row < rowsFor(width); ++row) {
            int h = 0;
            for (int i = 0; i < n; ++i) h = std::max(h, settings[row * n + i]->heightForWidth(cell));
            for (int i = 0; i < n; ++i) {
                Setting* s = settings[row * n + i];
                // A setting keeps its own height and sits at the top of its row, which is as high
                // as its tallest setting.
                s->setGeometry(i * (cell + 8), y, cell, s->heightForWidth(cell));
            }
            y += h + 6;
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width()); }
};

}  // namespace via_card

using namespace via_card;

ViaCard::ViaCard(Scheduler& scheduler, ViaCardInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    headline_ = new Headline(scheduler, this);
    gainBar_ = new GainBar(scheduler, this);
    settings_ = new SettingsBlock(scheduler, this);
    mute_ = new MuteTarget(scheduler, this);
    // A widget takes a single graphics effect, so the name block, the bar, the settings and the
    // card each have their own; the first three follow one shared value.
    barFade_ = new QGraphicsOpacityEffect(gainBar_);
    gainBar_->setGraphicsEffect(barFade_);
    settingsFade_ = new QGraphicsOpacityEffect(settings_);
    settings_->setGraphicsEffect(settingsFade_);
    bodyFade_ = new QGraphicsOpacityEffect(this);
    bodyFade_->setOpacity(1);
    setGraphicsEffect(bodyFade_);
    bodyFade_->setEnabled(false);
    decoration_ = std::make_unique<FrameAnimation>(scheduler, kDecoration);
    connect(decoration_.get(), &FrameAnimation::ticked, this, [this] {
        const Decoration now = decorationNow();
        bodyFade_->setOpacity(now.opacity);
        bodyFade_->setEnabled(now.opacity < 1.0);
        // A fade at full strength is switched off, so the blocks paint straight onto the card.
        for (QGraphicsOpacityEffect* fade : {headline_->nameFade, barFade_, settingsFade_}) {
            fade->setOpacity(now.mutedOpacity);
            fade->setEnabled(now.mutedOpacity < 1.0);
        }
        update();
    });
    unfold_ = std::make_unique<FrameAnimation>(scheduler, kUnfolding);
    // Each tick changes the height the card asks for, so the parent's layout has to be told as
    // well as the card's own children.
    connect(unfold_.get(), &FrameAnimation::ticked, this, [this] {
        arrange();
        updateGeometry();
    });
    setCursor(Qt::PointingHandCursor);
    refresh();
}

ViaCard::~ViaCard() = default;

void ViaCard::setInputs(ViaCardInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

SettingState ViaCard::stateOf(SystemSetting setting) const {
    // No callback and a callback without an answer both count as confirmed.
    if (!inputs_.settingStateOf) return SettingState::confirmed;
    return inputs_.settingStateOf(setting).value_or(SettingState::confirmed);
}

bool ViaCard::isUneven(SystemSetting setting) const { return inputs_.via.unevenSettings.contains(setting); }

QString ViaCard::unsaid(SystemSetting setting) const {
    // A missing value has two readings: ≠ for a setting listed as uneven, a dash for one that is
    // simply not given.
    return isUneven(setting) ? QString::fromUtf8("≠") : QString::fromUtf8("—");
}

QString ViaCard::cutText(const std::optional<SystemViaFilter>& cut, SystemSetting setting) const {
    return cut ? inputs_.format.frequency(cut->frequencyHz) : unsaid(setting);
}

bool ViaCard::hasRefusal() const {
    // An unverified way counts as refused even when each setting is confirmed, and turns the
    // border to the warning colour.
    if (inputs_.via.unverified) return true;
    return std::any_of(std::begin(kAllSettings), std::end(kAllSettings),
                       [this](SystemSetting s) { return stateOf(s) == SettingState::refused; });
}

QString ViaCard::whatPlays() const {
    const SystemVia& via = inputs_.via;
    if (!via.transducerClass) return pickFor(this, "no transducer", "sin transductor", "sem transdutor");
    return QString::number(via.transducerCount) + QString::fromUtf8(" × ") + via.transducerClass->label();
}

QColor ViaCard::accent() const { return inputs_.via.allMuted ? QuorvalenTheme::of(this).danger : inputs_.ink; }

ViaCard::Decoration ViaCard::decorationFor(const QuorvalenTheme& theme) const {
    const QColor a = accent();
    const bool pointed = inputs_.pointed;
    Decoration d;
    d.tint = over(withAlphaF(a, pointed ? 0.16 : 0.06), theme.surfaceRaised);
    // A refusal outranks pointing for the border's colour, while the glow and the tint still show
    // that the card is pointed.
    d.border = hasRefusal() ? theme.warning : pointed ? withAlphaF(a, 0.85) : theme.border;
    d.borderWidth = pointed || hasRefusal() ? 1.4 : 1.0;
    // The unpointed glow is the accent at alpha 0, so that a fade changes its strength and not its
    // hue.
    d.glow = pointed ? withAlphaF(a, 0.28) : withAlphaF(a, 0.0);
    d.stripe = a;
    d.opacity = inputs_.dimmed ? 0.8 : 1.0;
    d.mutedOpacity = inputs_.via.allMuted ? 0.5 : 1.0;
    return d;
}

ViaCard::Decoration ViaCard::decorationNow() const {
    const double t = easeOutCubic(decoration_->value());
    Decoration d;
    d.tint = lerpColor(decoFrom_.tint, decoTo_.tint, t);
    d.border = lerpColor(decoFrom_.border, decoTo_.border, t);
    d.borderWidth = decoFrom_.borderWidth + (decoTo_.borderWidth - decoFrom_.borderWidth) * t;
    d.glow = lerpColor(decoFrom_.glow, decoTo_.glow, t);
    d.stripe = lerpColor(decoFrom_.stripe, decoTo_.stripe, t);
    d.opacity = decoFrom_.opacity + (decoTo_.opacity - decoFrom_.opacity) * t;
    d.mutedOpacity = decoFrom_.mutedOpacity + (decoTo_.mutedOpacity - decoFrom_.mutedOpacity) * t;
    return d;
}

QColor ViaCard::borderColour() const { return decorationNow().border; }
double ViaCard::borderWidth() const { return decorationNow().borderWidth; }
double ViaCard::bodyOpacity() const { return decorationNow().opacity; }

void ViaCard::refresh() {
    const SystemVia& via = inputs_.via;
    const QString& id = via.id;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    setObjectName(QStringLiteral("system_view_card_") + id);

    // Decoration, animated from what is painted now.
    const Decoration target = decorationFor(theme);
    const Millis decoLength = motionFor(this, kDecoration);
    // The first call and a card without motion jump straight to the target: both ends are made
    // equal, so the blend gives the target at whatever value.
    if (!started_ || decoLength.count() == 0) {
        decoFrom_ = decoTo_ = target;
        decoration_->setValue(1);
    } else {
        // Read before decoTo_ is overwritten and the value goes back to 0, as decorationNow needs
        // both; a change in mid-animation then goes on from the colours on show.
        decoFrom_ = decorationNow();
        decoTo_ = target;
        decoration_->setValue(0);
        decoration_->animateTo(1);
    }

    // Headline.
    NameBlock* name = headline_->name;
    name->name = via.label;
    name->what = inputs_.saysWhatPlays ? std::optional(whatPlays()) : std::nullopt;
    name->hasBadge = inputs_.saysWhatPlays && !via.outputs.isEmpty();
    name->badge->setObjectName(QStringLiteral("system_view_outputs_") + id);
    name->badge->setOutputs(via.outputs);
    name->hasInput = !via.inputs.isEmpty();
    if (name->hasInput) {
        // Equal entries are said once and others are joined: A and A give A, while A and an
        // unknown one give A · —. An unknown entry also keeps the tag from being tappable.
        const bool same = std::all_of(via.inputs.begin(), via.inputs.end(),
                                      [&](const auto& entry) { return entry == via.inputs.first(); });
        QStringList entries;
        for (const auto& entry : via.inputs) entries << entry.value_or(QString::fromUtf8("—"));
        const QString label = same ? entries.first() : entries.join(QString::fromUtf8(" · "));
        const bool known = std::none_of(via.inputs.begin(), via.inputs.end(), [](const auto& e) { return !e; });
        const bool tappable = inputs_.unfolded && inputs_.onAdjust && known;
        name->input->setObjectName(QStringLiteral("system_view_input_") + id);
        name->routingFrame->setObjectName(tappable ? QStringLiteral("system_view_adjust_routing_") + id : QString());
        name->routingFrame->setVisible(tappable);
        auto onAdjust = inputs_.onAdjust;
        name->input->setContent(label, stateOf(SystemSetting::routing), tappable,
                                tappable ? std::function<void()>([onAdjust] { onAdjust(SystemSetting::routing); })
                                         : std::function<void()>());
    }

    const bool folded = !inputs_.unfolded;
    // The delay appears only on a folded card that does not say what plays, and only above zero;
    // an unfolded card has it among its settings.
    headline_->showDelay = folded && !inputs_.saysWhatPlays && via.delayMs && *via.delayMs > 0;
    if (headline_->showDelay)
        headline_->delayText->setContent(inputs_.format.delay(*via.delayMs), fontOf(12, 700, true), theme.textPrimary);
    headline_->showInverted = folded && via.polarityInverted.value_or(false);
    headline_->invertedWave->setWave(true, inputs_.ink);
    headline_->showPill = via.allMuted;
    headline_->pill->setObjectName(via.allMuted ? QStringLiteral("system_view_muted_") + id : QString());
    headline_->pill->setContent(pickFor(this, "muted", "mudo", "mudo"), theme.danger);
    // The pill and the marks by output exclude each other, so the two can share an object name and
    // only one carries it.
    headline_->showMuted = !via.allMuted && isUneven(SystemSetting::mute);
    headline_->muted->setObjectName(headline_->showMuted ? QStringLiteral("system_view_muted_") + id : QString());
    headline_->muted->setMuted(via.mutedOutputs);
    const QString gainText = via.gainDb ? inputs_.format.gain(*via.gainDb) : unsaid(SystemSetting::gain);
    const bool gainTappable = inputs_.unfolded && inputs_.onAdjust;
    auto onAdjust = inputs_.onAdjust;
    headline_->gain->setContent(gainText, QStringLiteral("system_view_adjust_gain_") + id,
                                gainTappable ? std::function<void()>([onAdjust] { onAdjust(SystemSetting::gain); })
                                             : std::function<void()>());

    gainBar_->setGain(via.gainDb, inputs_.gainSpanDb, inputs_.ink);

    // Settings.
    auto adjust = [&](SystemSetting s) {
        return inputs_.onAdjust ? std::function<void()>([onAdjust, s] { onAdjust(s); }) : std::function<void()>();
    };
    Setting** s = settings_->settings;
    const std::pair<SystemSetting, SettingGlyphKind> cuts[] = {{SystemSetting::highPass, SettingGlyphKind::highPass},
                                                                {SystemSetting::lowPass, SettingGlyphKind::lowPass}};
    for (int i = 0; i < 2; ++i) {
        const auto& cut = i == 0 ? via.highPass : via.lowPass;
        s[i]->setObjectName(QStringLiteral("system_view_adjust_") + (i == 0 ? "highPass_" : "lowPass_") + id);
        // refresh runs again and again on the same settings, so a glyph is made only if none is
        // there yet.
        if (!s[i]->findChild<SettingGlyph*>()) s[i]->setGlyph(new SettingGlyph(cuts[i].second, std::nullopt, QSize(18, 12)));
        s[i]->setContent(cutText(cut, cuts[i].first), cut ? std::optional(cut->label) : std::nullopt,
                         SettingState::confirmed, adjust(cuts[i].first));
    }
    s[2]->setObjectName(QStringLiteral("system_view_adjust_delay_") + id);
    if (!s[2]->findChild<SettingGlyph*>()) s[2]->setGlyph(new SettingGlyph(SettingGlyphKind::delay, std::nullopt, QSize(18, 12)));
    s[2]->setContent(via.delayMs ? inputs_.format.delay(*via.delayMs) : unsaid(SystemSetting::delay), std::nullopt,
                     SettingState::confirmed, adjust(SystemSetting::delay));
    s[3]->setObjectName(QStringLiteral("system_view_polarity_") + id);
    const bool polarityUneven = isUneven(SystemSetting::polarity) && !via.outputs.isEmpty();
    // Outputs that differ in polarity have no single value to flip, so the slot shows them by
    // output and a tap opens the panel. Otherwise it shows a wave and a word, and a tap goes to
    // onPolarity. Each branch first clears what the other one put there.
    if (polarityUneven) {
        s[3]->setGlyph(nullptr);
        auto* byOutput = s[3]->findChild<PolarityByOutput*>();
        if (!byOutput) {
            byOutput = new PolarityByOutput(scheduler_);
            s[3]->setCustomValue(byOutput);
        }
        byOutput->setOutputs(via.outputs, via.invertedOutputs, inputs_.ink);
        s[3]->setContent(QString(), std::nullopt, SettingState::confirmed, inputs_.onOpenPanel);
    } else {
        s[3]->setCustomValue(nullptr);
        auto* wave = s[3]->findChild<PolarityWave*>();
        if (!wave) {
            wave = new PolarityWave(scheduler_);
            s[3]->setGlyph(wave);
        }
        const bool inverted = via.polarityInverted.value_or(false);
        wave->setWave(inverted, inverted ? inputs_.ink : theme.textSecondary);
        // A way with no known polarity gets the wave that is not inverted, but the text says that
        // the value is missing.
        const QString text = !via.polarityInverted ? unsaid(SystemSetting::polarity)
                             : inverted           ? pickFor(this, "inverted", "invertida", "invertida")
                                                  : pickFor(this, "normal", "normal", "normal");
        s[3]->setContent(text, std::nullopt, stateOf(SystemSetting::polarity), inputs_.onPolarity);
    }

    // Mute target.
    mute_->setVisible(static_cast<bool>(inputs_.onMute));
    mute_->setObjectName(QStringLiteral("system_view_mute_") + id);
    mute_->setContent(via.allMuted, isUneven(SystemSetting::mute), stateOf(SystemSetting::mute), inputs_.onMute);

    // Unfolding.
    if (inputs_.unfolded != shownUnfolded_ || !started_) {
        const bool animate = started_ && motionFor(this, kUnfolding).count() > 0;
        shownUnfolded_ = inputs_.unfolded;
        if (animate) {
            // There is no setValue before it, so a card folded again halfway turns back from the
            // height it has reached.
            unfold_->animateTo(inputs_.unfolded ? 1.0 : 0.0);
        } else {
            unfold_->setValue(inputs_.unfolded ? 1.0 : 0.0);
        }
    }
    started_ = true;
    // The tick handler is what applies the opacities, so it is run by hand when no animation will
    // do it.
    if (!decoration_->isRunning()) emit decoration_->ticked();
    arrange();
    updateGeometry();
    update();
}

QRect ViaCard::contentRect() const {
    const QRect box = rect().adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // The 56-pixel mute target with 8 on either side takes 72; heightForWidth subtracts the same
    // 72.
    const int right = inputs_.onMute ? 8 + 56 + 8 : kPad;
    return box.adjusted(kStripe + kPad, kPad, -right, -kPad);
}

int ViaCard::settingsHeightFor(int width) const {
    const double t = easeOutCubic(unfold_->value());
    // A fully folded block gives 0, and heightForWidth then leaves out the gap of 8 above it too.
    return int(std::round(settings_->heightForWidth(width) * t));
}

int ViaCard::heightForWidth(int width) const {
    // Must equal the width contentRect gives: the card's width less twice kGlowRoom, and less
    // another 89 with a mute target or 29 without.
    const int content = width - 2 * kGlowRoom - kStripe - kPad - (inputs_.onMute ? 72 : kPad);
    int h = headline_->heightForWidth(content) + 6 + 12;
    const int settings = settingsHeightFor(content);
    if (settings > 0) h += 8 + settings;
    // The mute target must fit. With a headline of 26 and the settings folded the content is 44
    // high, which the target raises to 56; the paddings then make it 80 plus the glow room.
    h = std::max(h, inputs_.onMute ? 56 : 0);
    return h + 2 * kPad + 2 * kGlowRoom;
}

QSize ViaCard::sizeHint() const { return {520, heightForWidth(520)}; }

void ViaCard::arrange() {
    const QRect c = contentRect();
    const int headlineHeight = headline_->heightForWidth(c.width());
    headline_->setGeometry(c.left(), c.top(), c.width(), headlineHeight);
    headline_->arrange();
    const int barTop = c.top() + headlineHeight + 6;
    gainBar_->setGeometry(c.left(), barTop, c.width(), 12);
    const int settings = settingsHeightFor(c.width());
    settings_->setVisible(settings > 0);
    // The block grows from its top centre.
    const int full = settings_->heightForWidth(c.width());
    // The block's box is cut short while its cells are laid out at full height, so unfolding shows
    // more of the settings from the top without moving them.
    settings_->setGeometry(c.left(), barTop + 12 + 8, c.width(), std::max(settings, 0));
    settings_->arrange(c.width());
    if (full > 0 && settings < full) settings_->setMask(QRegion(0, 0, c.width(), settings));
    else settings_->clearMask();
    const QRect box = rect().adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // The + 1 makes up for QRect::right() being the last pixel inside. In a box from 0 to 519 the
    // target starts at 456 and ends before 512, which leaves 8 free.
    mute_->move(box.right() - 8 - 56 + 1, box.top() + (box.height() - 56) / 2);
}

void ViaCard::resizeEvent(QResizeEvent*) { arrange(); }

void ViaCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const Decoration d = decorationNow();
    const QRectF box = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // Painted first and into the margin of kGlowRoom around the box, so the card covers its inner
    // part.
    if (d.glow.alpha() > 0) paintSoftShadow(painter, box.adjusted(2, 2, -2, -2), 12, d.glow, QPointF(0, 0), 18);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    QLinearGradient background(box.topLeft(), box.topRight());
    background.setColorAt(0, d.tint);
    background.setColorAt(1, theme.surface);
    painter.fillPath(shape, background);
    painter.save();
    // The clip rounds the stripe's outer corners along with the card's.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.top(), kStripe, box.height()), d.stripe);
    painter.restore();
    painter.setPen(QPen(d.border, d.borderWidth));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half the pen width keeps the border inside the box, so a blend from 1.0 to 1.4
    // grows inwards.
    const double inset = d.borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 12, 12);
}

// Accepting the press keeps the release coming here, whether the press was made on the card itself
// or passed up by a child that ignored it.
void ViaCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ViaCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QRect box = rect().adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    // The glow margin belongs to the widget but not to the card, so a click there does nothing.
    if (box.contains(event->position().toPoint()) && inputs_.onTap) inputs_.onTap();
}

void ViaCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Texts and many of the colours are settled in refresh, so a new language or palette needs
    // another run.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace quorvalen
