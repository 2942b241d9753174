#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "platform/video_player.h"
#include "screens/initial/stage/card_metrics.h"
#include "screens/initial/stage/stage_entry.h"
#include "screens/initial/stage/stage_preview.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;
struct QuorvalenTheme;

// The darkening under the card's text.
struct Veil {
    static void paint(QPainter& painter, const QRectF& box, const QColor& veilColor);
};

// The small blinking dot beside a marked entry's fact.
class MarkDot : public QObject {
    Q_OBJECT
public:
    MarkDot(Scheduler& scheduler, QObject* parent = nullptr);
    void setBlinking(bool blinking);
    bool blinking() const;
    // 1.0 to 0.35 and back over 1200 ms while blinking, else 1.
    double opacity() const;
    void paint(QPainter& painter, QPointF centre, const QColor& color) const;

signals:
    void changed();

private:
    FrameAnimation* blink_;
};

// The round open button of a card: scale 1 on the front card, 0.82 and hidden on side cards.
class OpenButton : public QObject {
    Q_OBJECT
public:
    OpenButton(Scheduler& scheduler, QObject* parent = nullptr);
    void setFront(bool front, bool quiet);
    void setFocusShown(bool shown);
    bool focusShown() const { return focusShown_; }
    double scale() const;
    double opacity() const;
    bool takesPointer() const { return front_; }
    void paint(QPainter& painter, const QRectF& box, const QColor& accent, const QuorvalenTheme& theme) const;

signals:
    void changed();

private:
    FrameAnimation* scale_;
    FrameAnimation* opacity_;
    bool front_ = false;
    bool focusShown_ = false;
};

// One card of the home stage. It draws into a cached picture that the stage shows through the
// card's perspective; the preview and the dim are drawn by the stage over it.
class StageCard : public QObject {
    Q_OBJECT
public:
    using LoopFactory = std::function<std::unique_ptr<platform::VideoPlayer>(const QString& assetPath)>;
    // Room around the card in the cached picture for its glow and shadow.
    static constexpr int kMargin = 84;

    struct Inputs {
        StageEntry entry;
        QSizeF size;
        bool front = false;
        bool standing = false;
        bool onLeft = false;
        double dim = 0;
        std::optional<QPointF> sheenCenter;
        QString label;
        bool quiet = false;
        bool loopsAllowed = false;
        double textScale = 1.0;
    };

    struct HudLayout {
        bool upright = false;
        bool mirrored = false;
        QRectF icon;
        QRectF title;
        QRectF tag;
        QRectF factLine;
        QRectF mark;
        QRectF preview;
        QRectF open;
        double titleFontSize = 0;
    };

    StageCard(Scheduler& scheduler, StagePreview* preview, LoopFactory loopFactory, QObject* parent = nullptr);
    ~StageCard() override;

    // The factory in use: a player for the asset from the platform's video players; none without them.
    static std::unique_ptr<platform::VideoPlayer> buildLoopController(platform::VideoPlayerFactory* players,
                                                                      const QString& assetPath);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    StagePreview* preview() const { return preview_; }
    const CardMetrics& metrics() const { return metrics_; }

    bool usesUprightHud() const;
    HudLayout hudLayout() const;
    // The fitted title size for the base size and width under the reader's text scale.
    double titleFontSize(double base, double width) const;
    bool fitsWithoutBreakingWords(double fontSize, double width) const;
    int titleFitCount() const { return titleFits_; }

    bool wantsLoop() const;
    bool loopPending() const { return loopStart_.active(); }
    bool hasLoop() const { return loop_ != nullptr; }
    bool loopShowing() const { return loopShowing_; }
    bool loopFailed() const { return loopFailed_; }

    const MarkDot& markDot() const { return *mark_; }
    const OpenButton& openButton() const { return *open_; }
    OpenButton& openButton() { return *open_; }
    // The front-ness of the text, preview and sheen, 0..1 (animated).
    double textOpacity() const;
    double previewOpacity() const;
    double posterScale() const;
    bool animating() const;

    // The card without its preview and dim, in a picture kMargin larger on every side.
    const QImage& picture();
    // The part of the picture that holds ink, with a clear rim of two pixels: drawing only this part,
    // even smoothly through any transform, leaves the same pixels as drawing the whole picture.
    QRect pictureInk();
    // The picture averaged over blocks of four by four pixels (at a pixel ratio of a quarter; after a new picture
    // only the part it renewed is reduced again), and its part that holds ink with a clear rim of one pixel: what
    // is drawn at a quarter of its size reads this instead of sampling the whole picture sparsely.
    const QImage& reducedPicture();
    QRect reducedInk();
    // A part of the picture where every pixel is opaque (null when none is known): the face is drawn over the
    // base's opaque body, which keeps it opaque.
    QRect pictureOpaque();
    // The preview and the dim over the card, in the card's coordinates.
    void paintOverlay(QPainter& painter) const;
    // The picture made in steps, where it needs making: begin, then its rows in parts (at once on several threads
    // where paintsPictureInRows()), then finish, before anything else reads it. The flat preview panel meanwhile:
    // made, picture() and paintOverlay() change nothing and may run on several threads at once.
    bool needsPicture() const;
    bool paintsPictureInRows() const;
    void beginPicture();
    // Part `part` of `parts` bands of rows.
    void paintPicturePart(int part, int parts);
    void finishPicture();
    void preparePanel(bool projective, qreal ratio);

signals:
    void changed();

private:
    void followLoopWish();
    QCoro::Task<void> openLoop();
    void discardLoop();
    void report(const QString& error) const;
    void markDirty();
    void syncAnimations();
    // A small picture placed at whole pixels in the card.
    struct Layer {
        QImage image;
        QPoint origin;
        static Layer of(const QRectF& bounds, const std::function<void(QPainter&)>& draw);
    };

    // Everything above the base, in the card's coordinates.
    void paintFace(QPainter& painter, const QuorvalenTheme& theme);
    void makeFaceLayers(const QuorvalenTheme& theme);
    void paintPictureRows(int top, int bottom);
    void paintHud(QPainter& painter, const HudLayout& hud, const QuorvalenTheme& theme) const;
    void paintText(QPainter& painter, const HudLayout& hud, const QuorvalenTheme& theme, const QColor& accent) const;
    HudLayout layOutHud() const;
    static QPainterPath innerClip(const QRectF& inner);
    // Draws the layer's top and bottom rows and its side columns.
    static void drawEdges(QPainter& painter, const Layer& layer, int rows, int columns);
    // The shadows, the lit edge and the frame fill, kept until the size, lit state or accent change.
    const QImage& baseLayer(bool lit, const QColor& accent, const QuorvalenTheme& theme);

    Scheduler& scheduler_;
    QPointer<StagePreview> preview_;
    LoopFactory loopFactory_;
    Inputs inputs_;
    bool hasInputs_ = false;
    CardMetrics metrics_;
    std::shared_ptr<platform::VideoPlayer> loop_;
    bool loopShowing_ = false;
    bool loopFailed_ = false;
    TimerHandle loopStart_;
    FrameAnimation* poster_;
    FrameAnimation* text_;
    FrameAnimation* previewFade_;
    FrameAnimation* sheen_;
    FrameAnimation* loopFade_;
    MarkDot* mark_;
    OpenButton* open_;
    QImage picture_;
    QImage reduced_;
    // The part of the picture renewed since reduced_ was.
    QRect reducedStale_;
    // The base last copied whole into the picture.
    qint64 pictureBase_ = 0;
    bool dirty_ = true;
    struct BaseKey {
        QSizeF size;
        QRgb accent;
        bool operator==(const BaseKey&) const = default;
    };
    // Unlit and lit.
    QImage bases_[2];
    std::optional<BaseKey> baseKeys_[2];
    QRect baseInks_[2];
    QRect baseOpaque_[2];
    mutable std::optional<HudLayout> hud_;
    mutable std::optional<Layer> iconLayer_;
    mutable std::optional<Layer> textLayer_;
    std::optional<Layer> veilLayer_;
    std::optional<Layer> frameLayer_;
    // The preview's panel drawn flat, for a card under a perspective; kept while its moment and box stay.
    struct PanelKey {
        double look;
        QRectF box;
        qreal ratio;
        QRgb page;
        bool operator==(const PanelKey&) const = default;
    };
    mutable QImage panelPicture_;
    mutable std::optional<PanelKey> panelKey_;
    bool showsPreview() const;
    const QImage& flatPanel(const HudLayout& hud, qreal ratio, const QuorvalenTheme& theme) const;
    struct TitleFitKey {
        double base;
        QString title;
        double scaled;
        double width;
        bool operator==(const TitleFitKey&) const = default;
    };
    mutable std::optional<TitleFitKey> titleKey_;
    mutable double titleSize_ = 0;
    mutable int titleFits_ = 0;
    mutable std::optional<Millis> lastReport_;
};

}  // namespace quorvalen
