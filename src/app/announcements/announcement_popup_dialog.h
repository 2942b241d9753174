#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QUrl>

#include "announcements/announcement_ad.h"
#include "core/time/scheduler.h"
#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class Scheduler;

// An announcement: its title, its picture (16:9, a neutral area until it loaded), its text, a
// close button and, with an action label, the button that closes with true.
class AnnouncementPopupDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr Millis kImageTimeout{15'000};

    AnnouncementPopupDialog(const AnnouncementAd& ad, Scheduler& scheduler, const QString& closeLabel,
                            const QString& actionLabel = {});

    // Only an http or https address with a host is fetched.
    static std::optional<QUrl> loadableImageUrl(const AnnouncementAd& ad);
    bool imageLoaded() const { return !image_.isNull(); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadImage(QUrl url);
    void applyTheme();

    Scheduler& scheduler_;
    QWidget* card_;
    QLabel* title_;
    QWidget* picture_ = nullptr;
    QLabel* description_;
    QPushButton* close_;
    QPushButton* action_ = nullptr;
    QImage image_;
};

}  // namespace quorvalen
