#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/model/system_view_model.h"

class QScrollArea;

namespace quorvalen {

class EdgeFade;
class FrameAnimation;
class InstrumentPlate;
class SystemScene;
class ViaBandStrip;
class ViaCard;

// The common gain scale of the cards in dB: 6 × max(1, ceil(largest |gain| / 6)); an uneven gain counts as 0.
double gainSpanDbOf(const QList<SystemVia>& ways);

// The card list's scroll geometry: the length that does not fit, the viewport's and the offset.
struct ScrollShape {
    double hidden = 0.0;
    double shown = 0.0;
    double travelled = 0.0;

    bool operator==(const ScrollShape&) const = default;
};

// Paints the thin scroll thumb into its lane.
class ScrollBarPainter {
public:
    static constexpr double kShortest = 24.0;

    ScrollBarPainter(std::optional<ScrollShape> shape, QColor color) : shape_(shape), color_(color) {}
    // The thumb in a lane of that size; none when nothing is hidden.
    std::optional<QRectF> thumbIn(const QSizeF& lane) const;
    void paint(QPainter& painter, const QSizeF& lane) const;

private:
    std::optional<ScrollShape> shape_;
    QColor color_;
};

// What the screen hands to the system view on every change.
struct SystemViewInputs {
    SystemViewModel model;
    std::function<void(const QString& wayId)> onToggleMute;
    std::function<void(const QString& wayId)> onTogglePolarity;
    std::function<void()> onOpenPanel;
    std::function<void(const QString& wayId, SystemSetting setting)> onAdjust;
    std::function<SettingState(const QString& wayId, SystemSetting setting)> settingStateOf;
    bool ambient = false;
};

// The body of the setup screen: brand and scene (or the empty state), the band strip, and the card list
// with the whole-system settings, or an adjustment panel in its place. It keeps which card is pointed
// and shows the same way pointed in scene, strip and cards.
class SystemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesToSettle = 90;
    static constexpr Millis kRevealScroll{260};
    static constexpr Millis kFade{260};
    static constexpr int kTallList = 310;

    // The view takes the three components as its children.
    SystemView(Scheduler& scheduler, QWidget* wholeSystem, QWidget* brand, QWidget* emptyState,
               QWidget* parent = nullptr);
    ~SystemView() override;

    void setInputs(SystemViewInputs inputs);
    const SystemViewInputs& inputs() const { return inputs_; }
    // Shows the panel in place of the card list (none brings the cards back); the view deletes the
    // previous panel when another one is given.
    void setAdjustment(QWidget* panel);
    QWidget* adjustment() const { return adjustment_; }

    const std::optional<QString>& pointedId() const { return pointedId_; }
    std::optional<QString> selectedWayId() const;
    void pointAt(const std::optional<QString>& id);
    void toggleCard(const QString& id);

    // Geometry of the parts as laid out.
    QRect topPart() const { return top_; }
    QRect stripRect() const { return strip_; }
    QRect cardRegion() const { return cards_; }
    int listHeight() const;
    ViaCard* cardOf(const QString& id) const;
    QList<ViaCard*> cardsInOrder() const;
    bool revealPending() const { return revealPending_; }
    bool moreBelow() const { return moreBelow_; }
    const std::optional<ScrollShape>& scrollShape() const { return scrollShape_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SystemViewCards;
    void rebuildScene();
    void refreshCards();
    void arrange();
    void arrangeList();
    void revealWhenSettled();
    void revealOnceStill(int framesLeft, std::optional<std::pair<double, double>> lastPlace);
    std::optional<std::pair<double, double>> whereThePointedCardIs() const;
    void revealPointed();
    void seeWhatIsBelow();
    void scrollTo(int value);

    Scheduler& scheduler_;
    SystemViewInputs inputs_;
    QPointer<QWidget> wholeSystem_;
    QWidget* brand_;
    QWidget* emptyState_;
    QPointer<QWidget> adjustment_;
    SystemScene* scene_ = nullptr;
    InstrumentPlate* plate_ = nullptr;
    ViaBandStrip* bandStrip_ = nullptr;
    QScrollArea* scroll_;
    QWidget* listHost_;
    QWidget* listContent_;
    QWidget* thumbLane_;
    EdgeFade* moreBelowFade_;
    std::unique_ptr<FrameAnimation> fade_;
    std::unique_ptr<FrameAnimation> scrollAnimation_;
    int scrollFrom_ = 0;
    int scrollTarget_ = 0;
    QHash<QString, ViaCard*> cardById_;
    QList<ViaCard*> order_;
    std::optional<QString> pointedId_;
    bool revealPending_ = false;
    bool moreBelow_ = false;
    bool sceneAmbient_ = false;
    std::optional<ScrollShape> scrollShape_;
    QRect top_;
    QRect strip_;
    QRect cards_;
    bool arranging_ = false;
};

}  // namespace quorvalen
