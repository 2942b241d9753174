#pragma once

class QPainter;
class QPainterPath;
class QWidget;

namespace quorvalen {

// The blur of what lies behind the frosted surfaces of a window. One capture per window and
// layer: the widgets painted below the layer of the surface (and the rest of its own layer,
// frosted surfaces left out) are rendered once at a quarter of their size, blurred and kept
// until a surface or the window changes size, place, visibility or theme.
class FrostedBackdrop {
public:
    static constexpr int kDownscale = 4;

    // Marks a widget as a frosted surface: it and its children stay out of every capture.
    static void markFrosted(QWidget* surface);
    static bool isFrosted(const QWidget* widget);

    // Paints the blurred region behind the surface, clipped to clip (surface coordinates).
    static void paintBehind(QPainter& painter, QWidget* surface, const QPainterPath& clip, double sigma);

    // Drops the captures of the widget's window; the next paint captures again.
    static void invalidate(const QWidget* anyInWindow);

    // Number of captures made so far (all windows).
    static int captureCount();
};

}  // namespace quorvalen
