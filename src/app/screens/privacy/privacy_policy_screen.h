#pragma once

#include <QWidget>

class QLabel;

namespace quorvalen {

class BrandedBackgroundShell;
class BrandedSurfaceCard;

// Route "/privacy-policy": the privacy statement of the active language in one scrolling card.
class PrivacyPolicyScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget* parent = nullptr);
    // The statement as shown, without its formatting.
    QString statement() const { return statement_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    BrandedBackgroundShell* shell_;
    BrandedSurfaceCard* card_;
    QLabel* text_;
    QString statement_;
};

}  // namespace quorvalen
