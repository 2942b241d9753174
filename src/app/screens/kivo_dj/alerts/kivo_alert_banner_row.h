#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/alerts/kivo_alert_kind.h"

class QGridLayout;
class QLabel;

namespace quorvalen {

class KivoPressable;

struct KivoAlertBanners {
    static QString bannerKey(KivoAlertKind kind) { return "kivoAlertBanner-" + KivoAlertKinds::name(kind); }
    static QString dismissKey(KivoAlertKind kind) { return "kivoAlertDismiss-" + KivoAlertKinds::name(kind); }
    static QString actionKey(KivoAlertKind kind) { return "kivoAlertAction-" + KivoAlertKinds::name(kind); }
};

// One amber alert banner: icon, text, the one action that helps and the close button. Below 520 px
// the action moves under the text.
class KivoAlertBannerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackBelow = 520;
    KivoAlertBannerRow(KivoAlertKind kind, std::function<void()> onChooseOutput, std::function<void()> onPlayAgain,
                       std::function<void()> onDismiss, QWidget* parent = nullptr);

    KivoAlertKind kind() const { return kind_; }
    KivoPressable* action() const { return action_; }
    // The action lies under the text.
    bool actionStacked() const { return stacked_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);
    void arrangeFor(int width);

    KivoAlertKind kind_;
    // The row keeps no layout of its own, so that layouts ask it, not its grid, for its height.
    QWidget* body_;
    QGridLayout* grid_;
    QLabel* text_;
    KivoPressable* action_ = nullptr;
    bool stacked_ = false;
};

}  // namespace quorvalen
