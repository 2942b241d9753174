#pragma once

#include <QWidget>
#include <functional>

#include "services/app_update_gate.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AppUpdater;

// The card at the bottom edge offering a recommended build: "Not now" and, with a link, "Update".
class RecommendationNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    RecommendationNotice(const AppUpdater& updater, std::function<void()> dismiss, QWidget* parent = nullptr);

    void setRecommendation(const RecommendedUpdate& recommendation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void applyTheme();

    const AppUpdater& updater_;
    std::function<void()> dismiss_;
    std::optional<QUrl> link_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* notNow_;
    QPushButton* update_;
};

}  // namespace quorvalen
