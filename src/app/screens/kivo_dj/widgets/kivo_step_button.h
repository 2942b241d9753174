#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "widgets/line_icon.h"

namespace quorvalen {

// An outlined square button with an icon, or a short glyph text in its place, and an optional caption.
// A tap calls back once; holding does not repeat.
class KivoStepButton : public QAbstractButton {
    Q_OBJECT
public:
    KivoStepButton(LineIconKind icon, std::optional<QString> glyph, const QString& label, std::function<void()> onTap,
                   std::optional<QString> caption = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QString>& glyph() const { return glyph_; }
    void setGlyph(std::optional<QString> glyph);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double contentWidth() const;

    LineIconKind icon_;
    std::optional<QString> glyph_;
    std::optional<QString> caption_;
};

}  // namespace quorvalen
