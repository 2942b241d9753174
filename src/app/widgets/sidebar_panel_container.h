#pragma once

#include <QMargins>

#include "widgets/frosted_surface.h"

namespace quorvalen {

// The frosted, bronze-framed side panel of a fixed width.
class SidebarPanelContainer : public FrostedSurface {
    Q_OBJECT
public:
    SidebarPanelContainer(int width, QWidget* child, const QMargins& padding, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintFill(QPainter& painter, const QPainterPath& shape) override;

private:
    QWidget* child_;
};

}  // namespace quorvalen
