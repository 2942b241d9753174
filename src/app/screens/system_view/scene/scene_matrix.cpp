/*
 * Builds and multiplies the scene's transforms and carries points through them to the screen. In a
 * product the right factor acts first, so chains read from right to left. planeTransform keeps the
 * perspective of a flat face, while affineAt replaces it with a linear fit around one point.
 */
#include "screens/system_view/scene/scene_matrix.h"

#include <cmath>

namespace quorvalen {

Matrix4 Matrix4::translation(double x, double y, double z) {
    Matrix4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

Matrix4 Matrix4::rotationX(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    Matrix4 r;
    r.at(1, 1) = c;
    r.at(1, 2) = -s;
    r.at(2, 1) = s;
    r.at(2, 2) = c;
    return r;
}

// A positive angle swings +z towards +x: a quarter turn takes (0, 0, 1) to (1, 0, 0).
Matrix4 Matrix4::rotationY(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    Matrix4 r;
    r.at(0, 0) = c;
    r.at(0, 2) = s;
    r.at(2, 0) = -s;
    r.at(2, 2) = c;
    return r;
}

Matrix4 Matrix4::scale(double x, double y, double z) {
    Matrix4 s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    return s;
}

Matrix4 Matrix4::operator*(const Matrix4& other) const {
    Matrix4 product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += at(row, k) * other.at(k, column);
            product.at(row, column) = sum;
        }
    return product;
}

QTransform Matrix4::planeTransform() const {
    // Column 2 drops out because z is 0, and row 2 because depth isn't drawn; QTransform takes the
    // rest transposed.
    return QTransform(m[0], m[1], m[3], m[4], m[5], m[7], m[12], m[13], m[15]);
}

QTransform affineAt(const Matrix4& matrix, double x, double y) {
    const auto& m = matrix.m;
    const double X = m[0] * x + m[4] * y + m[12];
    const double Y = m[1] * x + m[5] * y + m[13];
    const double W = m[3] * x + m[7] * y + m[15];
    const double w2 = W * W;
    // The quotient rule gives the slopes of X / W and Y / W, so W must not be zero.
    const double ux = (m[0] * W - X * m[3]) / w2, uy = (m[4] * W - X * m[7]) / w2;
    const double vx = (m[1] * W - Y * m[3]) / w2, vy = (m[5] * W - Y * m[7]) / w2;
    const double u = X / W, v = Y / W;
    // These offsets make (x, y) itself land on (u, v).
    return QTransform(ux, vx, uy, vy, u - (ux * x + uy * y), v - (vx * x + vy * y));
}

QPointF projectThrough(const Matrix4& matrix, double x, double y, double z) {
    const auto& m = matrix.m;
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    return {(m[0] * x + m[4] * y + m[8] * z + m[12]) / w, (m[1] * x + m[5] * y + m[9] * z + m[13]) / w};
}

}  // namespace quorvalen
