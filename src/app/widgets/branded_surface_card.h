#pragma once

#include <QMargins>
#include <optional>

#include "widgets/frosted_surface.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace quorvalen {

// The frosted card of dialogs and panels: an optional title with a divider, then the child.
class BrandedSurfaceCard : public FrostedSurface {
    Q_OBJECT
public:
    explicit BrandedSurfaceCard(QWidget* child, std::optional<QMargins> padding = std::nullopt,
                                const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QWidget* child() const { return child_; }

protected:
    void paintFill(QPainter& painter, const QPainterPath& shape) override;
    void changeEvent(QEvent* event) override;
    // A card built before its page was placed is themed when it first shows.
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
    QLabel* title_;
    QFrame* divider_;
    QWidget* child_;
};

}  // namespace quorvalen
