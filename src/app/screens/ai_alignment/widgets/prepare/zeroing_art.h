#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

class AssetBundle;

// The moment the zeroing picture shows.
enum class ZeroingMoment { unavailable, ready, zeroing, zeroed };

// The picture of the processor being zeroed, on a dark ground whatever the theme: still for
// unavailable and ready, the dance while zeroing, the settle for a while after a completed
// zeroing, then the rest picture.
class ZeroingArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 132;
    static constexpr Millis kSettleTime{5000};

    static constexpr const char* kRest = "assets/images/zeroing/zeroing_rest.webp";
    static constexpr const char* kLit = "assets/images/zeroing/zeroing_lit.webp";
    static constexpr const char* kDance = "assets/images/zeroing/zeroing_dance.webp";
    static constexpr const char* kSettle = "assets/images/zeroing/zeroing_settle.webp";

    ZeroingArt(Scheduler& scheduler, QWidget* parent = nullptr);
    ~ZeroingArt() override;

    // The asset shown for the moment, while settling or not, with animations on or off.
    static QString assetFor(ZeroingMoment moment, bool settling, bool animations);

    void setMoment(ZeroingMoment moment);
    void setSurface(const QColor& surface);
    ZeroingMoment moment() const { return moment_; }
    bool isSettling() const { return settling_; }
    // The asset whose frame is on show (empty before the first one is decoded) and that frame's index.
    const QString& shownAsset() const { return shownAsset_; }
    int shownFrame() const { return frameIndex_; }
    // The dark ground the picture stands on.
    QColor tint() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A picture being decoded frame by frame from its bytes.
    struct Playback {
        QString asset;
        QByteArray bytes;
        QBuffer buffer;
        QImageReader reader;
        int loopsLeft = 0;  // below 0: for ever
    };

    void loadAhead();
    void rewindSettle();
    void restAfterSettling();
    void follow();
    bool start(const QString& asset);
    void nextFrame();
    std::optional<QByteArray> bytesOf(const QString& asset) const;

    Scheduler& scheduler_;
    ZeroingMoment moment_ = ZeroingMoment::unavailable;
    QColor surface_;
    bool settling_ = false;
    bool loadedAhead_ = false;
    TimerHandle settleTimer_;
    TimerHandle frameTimer_;
    std::unique_ptr<Playback> playback_;
    QImage frame_;
    QString shownAsset_;
    int frameIndex_ = -1;
};

}  // namespace quorvalen
