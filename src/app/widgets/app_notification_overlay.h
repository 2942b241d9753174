#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;
class LayerStack;

struct NotificationToastData {
    int id = 0;
    QString message;
    bool visible = false;

    NotificationToastData copyWith(bool newVisible) const { return {id, message, newVisible}; }
};

// The card of one toast: white text on a dark rounded card. Fades and slides in while visible,
// out while not. Its widget reaches past the card by the shadow's margin.
class NotificationToastCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 40;
    static constexpr Millis kAnimation{260};

    NotificationToastCard(Scheduler& scheduler, const NotificationToastData& toast, QWidget* parent = nullptr);

    int id() const { return id_; }
    QString message() const { return message_; }
    void setShown(bool visible);
    // 0 hidden .. 1 fully shown, before the curve.
    double shownValue() const;
    // The card's own size for an available width (stretched fills it, else fits the text).
    QSize cardSizeFor(int availableWidth, bool stretched) const;
    QRect cardGeometry() const { return geometry().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int id_;
    QString message_;
    FrameAnimation* shown_;
};

// The stack of toasts inside the toast layer; takes no pointer input at all.
class NotificationOverlayPortal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;
    static constexpr int kEdge = 24;
    static constexpr int kGap = 10;
    static constexpr int kWideMaxWidth = 360;
    static constexpr int kNarrowMinWidth = 220;

    NotificationOverlayPortal(Scheduler& scheduler, QWidget* parent = nullptr);

    void setToasts(const QList<NotificationToastData>& toasts);
    // Cards newest first.
    QList<NotificationToastCard*> cards() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    Scheduler& scheduler_;
    QList<NotificationToastCard*> cards_;
};

// The toasts of the process: one instance, created at first use and never disposed.
class AppNotificationOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kVisibleFor{3000};
    static constexpr Millis kFadeOut{260};

    static AppNotificationOverlay& instance();

    void show(const QString& message, const QWidget* context);

    const QList<NotificationToastData>& toasts() const { return toasts_; }
    NotificationOverlayPortal* entry() const { return entry_.data(); }

signals:
    void toastsChanged();

private:
    AppNotificationOverlay() = default;
    LayerStack* resolveOverlayState(const QWidget* context);
    void ensureOverlayInserted(LayerStack& overlay);
    void setToastVisibility(int id, bool visible);
    void hideToast(int id);
    void removeToast(int id);
    void removeOverlayIfIdle();
    void publish(QList<NotificationToastData> toasts);

    QList<NotificationToastData> toasts_;
    QMap<int, TimerHandle> hideTimers_;
    QMap<int, TimerHandle> removalTimers_;
    QPointer<NotificationOverlayPortal> entry_;
    Scheduler* scheduler_ = nullptr;
    int nextId_ = 0;
};

// Shows a short text in passing over the window the context lives in.
void showNotification(const QString& message, const QWidget* context);

}  // namespace quorvalen
