#pragma once

#include <QPointF>
#include <QTransform>
#include <array>

namespace quorvalen {

// A 4×4 matrix of doubles stored column by column and applied to column vectors (p becomes M·p).
struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double& at(int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
    double at(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }

    static Matrix4 identity() { return {}; }
    static Matrix4 translation(double x, double y, double z);
    static Matrix4 rotationX(double radians);
    static Matrix4 rotationY(double radians);
    static Matrix4 scale(double x, double y, double z);

    Matrix4 operator*(const Matrix4& other) const;
    // The map of the local plane z = 0 to the screen, a projective 3×3 map.
    QTransform planeTransform() const;

    bool operator==(const Matrix4&) const = default;
};

// The affine map that matches the matrix's plane map near (x, y) of the plane z = 0; small parts of a
// face are drawn through it, which keeps the painter on its fast affine path.
QTransform affineAt(const Matrix4& matrix, double x, double y);

// The screen point of (x, y, z) through the matrix, with the perspective division; no clipping.
QPointF projectThrough(const Matrix4& matrix, double x, double y, double z);

}  // namespace quorvalen
