#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace quorvalen {

class AppUpdateGate;
class AppUpdater;
class RecommendationNotice;
class UpdateRequiredScreen;

// The top layer over the navigator and its overlay layers. While the gate holds a lock it covers
// everything with the update-required screen and takes the layers beneath out of focus;
// otherwise it may show the recommendation notice at the bottom and lets input through elsewhere.
class AppUpdateBarrier : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoticeMargin = 16;

    AppUpdateBarrier(AppUpdateGate& gate, std::unique_ptr<AppUpdater> updater, QWidget* parent = nullptr);
    ~AppUpdateBarrier() override;

    UpdateRequiredScreen* requiredScreen() const { return screen_; }
    RecommendationNotice* notice() const { return notice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void placeNotice();
    void holdLayersBeneath(bool hold);

    AppUpdateGate& gate_;
    std::unique_ptr<AppUpdater> updater_;
    UpdateRequiredScreen* screen_;
    RecommendationNotice* notice_;
    QList<QPointer<QWidget>> held_;
    bool locked_ = false;
};

}  // namespace quorvalen
