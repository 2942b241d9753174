/*
 * Supplies the adjustment panel with what its controls share: helpers that read window size,
 * locale and theme from a widget, a turning sign, a heading and a row of setting tabs. The helpers
 * look at the widget anew at each call, so a result already taken does not follow a later resize.
 * Tabs only report a tap through the callback; the marking follows when setSetting() is called.
 * The heading shows what set() last gave it and cuts its title anew on a resize.
 */
#include "screens/system_view/processor/adjustment_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/setting_glyph.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// Judged by the shorter side, so turning the device changes nothing: 390 × 844 and 844 × 390 both
// count, 600 × 960 does not. Without a context the answer is false.
bool isPhone(const QWidget* context) {
    const QWidget* top = context ? context->window() : nullptr;
    return top && std::min(top->width(), top->height()) < 600;
}

bool isPhoneLying(const QWidget* context) {
    const QWidget* top = context ? context->window() : nullptr;
    return top && top->width() > top->height() && isPhone(context);
}

ParamReadout readoutOf(const QWidget* context, std::optional<QString> caption) {
    const bool lying = isPhoneLying(context);
    return ParamReadout{lying ? 28.0 : 40.0, lying ? 40.0 : 56.0, std::move(caption)};
}

SystemViewFormat formatOf(const QWidget* context) {
    const AppLocalizations* table = context ? AppLocalizations::of(context) : nullptr;
    return SystemViewFormat(table ? table->localeName() : currentLocaleTag());
}

QColor stateColorOf(SettingState state, const QuorvalenTheme& theme) {
    switch (state) {
        case SettingState::onItsWay: return theme.info;
        case SettingState::refused: return theme.warning;
        case SettingState::confirmed: break;
    }
    return theme.textPrimary;
}

const QuorvalenTheme& themeFor(const QWidget* widget) {
    // The static lives to the end of the program, so the returned reference stays good when no
    // theme data is found for the widget.
    static const QuorvalenTheme dark = QuorvalenTheme::darkColors();
    return widget && findThemeData(widget) ? QuorvalenTheme::of(widget) : dark;
}

OnItsWaySign::OnItsWaySign(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName("processor_adjustment_on_its_way");
    setFixedSize(20, 20);
    icon_ = new LineIcon(LineIconKind::sync, 20, this);
    icon_->setColor(themeFor(parent).info);
    turn_ = std::make_unique<FrameAnimation>(scheduler, kTurn);
    // One run of the value from 0 to 1 is a full turn in radians: 0.25 gives π / 2.
    connect(turn_.get(), &FrameAnimation::ticked, this,
            [this] { icon_->setRotation(turn_->value() * 2 * std::numbers::pi); });
}

OnItsWaySign::~OnItsWaySign() = default;

bool OnItsWaySign::turning() const { return turn_->isRunning(); }

void OnItsWaySign::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read again here because the sign may have been given another parent since construction, and
    // with it another theme.
    icon_->setColor(themeFor(this).info);
    // The turning starts on showing, and the motion setting is checked each time; with animations
    // off the icon stands still.
    if (MotionSettings::animationsEnabled()) turn_->repeat();
    else turn_->stop();
}

Heading::Heading(Scheduler& scheduler, std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    auto* close = new LineIcon(LineIconKind::close, 24);
    close->setColor(themeFor(parent).textPrimary);
    close->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* button = new FramedTarget(scheduler, pickFor(parent, "Close", "Cerrar", "Fechar"), std::move(onClose), {},
                                    close, 48);
    button->setObjectName("processor_adjustment_close");
    row_->addWidget(button);
    row_->addSpacing(12);
    bar_ = new QWidget;
    bar_->setFixedSize(5, 28);
    row_->addWidget(bar_);
    row_->addSpacing(8);
    title_ = new QLabel;
    title_->setObjectName("processor_adjustment_title");
    QFont font = title_->font();
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    title_->setFont(font);
    // Ignoring the label's own width lets it take whatever the row leaves; otherwise a long title
    // would widen the heading instead of being cut by elide().
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_->addWidget(title_, 1);
    unconfirmed_ = new LineIcon(LineIconKind::warning, 20);
    unconfirmed_->setObjectName("processor_adjustment_unconfirmed");
    row_->addWidget(unconfirmed_);
}

void Heading::set(const QString& title, std::optional<QColor> color, bool unconfirmed) {
    const QuorvalenTheme& theme = themeFor(this);
    bar_->setVisible(color.has_value());
    if (color) bar_->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(color->name()));
    title_->setStyleSheet(QStringLiteral("color:%1;").arg(theme.textPrimary.name()));
    // The uncut title is kept because the label holds only the elided text, from which a wider
    // heading could not restore it.
    fullTitle_ = title;
    title_->setToolTip(title);
    elide();
    unconfirmed_->setVisible(unconfirmed);
    unconfirmed_->setColor(theme.warning);
}

void Heading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void Heading::elide() {
    // The floor of 40 keeps some text even while the label has little or no width yet.
    title_->setText(QFontMetrics(title_->font()).elidedText(fullTitle_, Qt::ElideRight, std::max(40, title_->width())));
}

// Passing the same widget again changes nothing. A replaced widget only leaves the row: it is
// neither hidden nor deleted here, so that is up to the caller. Null leaves the place empty.
void Heading::setTrailing(QWidget* trailing) {
    if (trailing == trailing_) return;
    if (trailing_) row_->removeWidget(trailing_);
    trailing_ = trailing;
    if (trailing) {
        row_->addSpacing(8);
        row_->addWidget(trailing);
    }
}

namespace {
constexpr SystemSetting kTabs[] = {SystemSetting::gain, SystemSetting::highPass, SystemSetting::lowPass,
                                   SystemSetting::delay};

// These names form the tabs' object names, by which setSetting() finds them, so both sides must go
// through this function.
const char* tabName(SystemSetting s) {
    switch (s) {
        case SystemSetting::highPass: return "highPass";
        case SystemSetting::lowPass: return "lowPass";
        case SystemSetting::delay: return "delay";
        default: return "gain";
    }
}

SettingGlyphKind glyphOf(SystemSetting s) {
    switch (s) {
        case SystemSetting::highPass: return SettingGlyphKind::highPass;
        case SystemSetting::lowPass: return SettingGlyphKind::lowPass;
        case SystemSetting::delay: return SettingGlyphKind::delay;
        default: return SettingGlyphKind::gain;
    }
}

QString tabTooltip(const QWidget* w, SystemSetting s) {
    switch (s) {
        case SystemSetting::highPass: return setup_texts::highPass(w);
        case SystemSetting::lowPass: return setup_texts::lowPass(w);
        case SystemSetting::delay: return setup_texts::delay(w);
        default: return setup_texts::gain(w);
    }
}

// One tab: 56 × 48, its glyph in the middle.
class Tab : public QWidget {
public:
    Tab(SystemSetting setting, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("processor_adjustment_tab_") + tabName(setting));
        setFixedSize(56, 48);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tabTooltip(parent, setting));
        glyph_ = new SettingGlyph(glyphOf(setting), std::nullopt, QSize(30, 20), this);
        glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the 30 × 20 glyph: (56 - 30) / 2 = 13 and (48 - 20) / 2 = 14.
        glyph_->move(13, 14);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        glyph_->setColour(selected ? std::optional(themeFor(this).textPrimary) : std::nullopt);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& theme = themeFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.highlight;
        fill.setAlphaF(selected_ ? 0.14 : 0.0);
        painter.setBrush(fill);
        painter.setPen(QPen(selected_ ? theme.textPrimary : theme.frameOutline, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
    SettingGlyph* glyph_;
    bool selected_ = false;
};
}  // namespace

// Each tab gets its own copy of onSetting. It must not be empty, because a tab checks only the
// lambda around it, and calling an empty std::function throws. No tab is marked until setSetting()
// is called.
SettingTabs::SettingTabs(std::function<void(SystemSetting)> onSetting, QWidget* parent) : QWidget(parent) {
    auto* flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (SystemSetting setting : kTabs)
        flow->addWidget(new Tab(setting, [onSetting, setting] { onSetting(setting); }, this));
}

// Each tab is visited, so the old mark goes as the new one appears. The cast holds because the
// constructor gives these names to Tab objects.
void SettingTabs::setSetting(SystemSetting setting) {
    for (SystemSetting each : kTabs)
        if (auto* tab = findChild<QWidget*>(QStringLiteral("processor_adjustment_tab_") + tabName(each)))
            static_cast<Tab*>(tab)->setSelected(each == setting);
}

}  // namespace quorvalen
