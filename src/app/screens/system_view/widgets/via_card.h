/*
 * Declares a card widget whose content and reactions come from outside: the owner fills a
 * ViaCardInputs with data, flags and callbacks and hands over a complete new value through
 * setInputs. Besides those inputs the card holds only its child widgets, opacity effects and
 * animation state, the latter being two frame animations plus a pair of decorations and two flags.
 */
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/system_view_format.h"

class QGraphicsOpacityEffect;

namespace quorvalen {

class FrameAnimation;
class SettingGlyph;
struct QuorvalenTheme;

namespace via_card {
class GainBar;
class InputTag;
class MuteTarget;
class MutedOutputs;
class OutputsBadge;
class Pill;
class PolarityByOutput;
class PolarityWave;
class Setting;
class Swapping;
class Headline;
class SettingsBlock;
}  // namespace via_card

// What a way card shows and where its taps go; the card keeps no state of its own.
struct ViaCardInputs {
    SystemVia via;
    bool saysWhatPlays = true;
    QColor ink;
    SystemViewFormat format{QStringLiteral("en")};
    double gainSpanDb = 6.0;
    bool unfolded = false;
    bool pointed = false;
    bool dimmed = false;
    // An unset callback is an empty std::function, and calling one throws std::bad_function_call,
    // so each needs a test before use.
    std::function<void()> onTap;
    std::function<void()> onMute;
    std::function<void()> onPolarity;
    std::function<void()> onOpenPanel;
    std::function<void(SystemSetting)> onAdjust;
    std::function<std::optional<SettingState>(SystemSetting)> settingStateOf;
};

// One card of the system view: a way (or an output no way claims), its outputs, gain and settings.
class ViaCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGlowRoom = 8;
    static constexpr Millis kDecoration{220};
    static constexpr Millis kUnfolding{320};

    ViaCard(Scheduler& scheduler, ViaCardInputs inputs, QWidget* parent = nullptr);
    // Must be defined where FrameAnimation is a complete type: the unique_ptr members delete it,
    // and here it is only forward declared.
    ~ViaCard() override;

    void setInputs(ViaCardInputs inputs);
    const ViaCardInputs& inputs() const { return inputs_; }

    SettingState stateOf(SystemSetting setting) const;
    bool isUneven(SystemSetting setting) const;
    QString unsaid(SystemSetting setting) const;
    QString cutText(const std::optional<SystemViaFilter>& cut, SystemSetting setting) const;
    bool hasRefusal() const;
    QString whatPlays() const;
    QColor accent() const;

    // The decoration as painted now.
    QColor borderColour() const;
    double borderWidth() const;
    double bodyOpacity() const;

    // Makes a parent layout ask heightForWidth without needing the flag in the size policy.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A plain value, so a complete look can be copied and kept in decoFrom_ and decoTo_. Colours
    // start out invalid, opacities at full.
    struct Decoration {
        QColor tint;
        QColor border;
        double borderWidth = 1.0;
        QColor glow;
        QColor stripe;
        double opacity = 1.0;
        double mutedOpacity = 1.0;
    };
    Decoration decorationFor(const QuorvalenTheme& theme) const;
    Decoration decorationNow() const;
    void refresh();
    void arrange();
    QRect contentRect() const;
    int settingsHeightFor(int width) const;

    // Held by reference, so the scheduler has to outlive the card.
    Scheduler& scheduler_;
    ViaCardInputs inputs_;
    std::unique_ptr<FrameAnimation> decoration_;
    std::unique_ptr<FrameAnimation> unfold_;
    Decoration decoFrom_;
    Decoration decoTo_;
    bool started_ = false;
    bool shownUnfolded_ = false;

    // None of these pointers has an initialiser; the constructor must set them before anything
    // reads them.
    via_card::Headline* headline_;
    via_card::GainBar* gainBar_;
    via_card::SettingsBlock* settings_;
    via_card::MuteTarget* mute_;
    QGraphicsOpacityEffect* bodyFade_;
    QGraphicsOpacityEffect* barFade_;
    QGraphicsOpacityEffect* settingsFade_;
};

}  // namespace quorvalen
