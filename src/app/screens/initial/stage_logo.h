#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "widgets/kept_paint.h"

namespace quorvalen {

// The brand logo of the current brightness, fitted inside a 75:46 box.
class StageLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspect = 75.0 / 46.0;

    explicit StageLogo(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {150, 92}; }
    // The asset key last drawn.
    const QString& shownKey() const { return key_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    QImage image_;
    KeptPaint scaled_;
};

}  // namespace quorvalen
