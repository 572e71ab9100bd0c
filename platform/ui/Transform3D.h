#pragma once
#include <cmath>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// A layer's 4×4 transform in the platform's row-vector form: a point
// (x, y, z, 1) times the matrix. Screens use scales, turns about an axis
// (a turn about y for flips) and m34 for perspective; nothing renders it.
struct Transform3D {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

  static Transform3D identity() { return {}; }
  static Transform3D makeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx, t.m22 = sy, t.m33 = sz;
    return t;
  }
  static Transform3D makeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx, t.m42 = ty, t.m43 = tz;
    return t;
  }
  // A turn by `angle` radians about the axis (x, y, z); a zero axis gives
  // the identity, as the platform answers.
  static Transform3D makeRotation(double angle, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return {};
    x /= length, y /= length, z /= length;
    double s = std::sin(angle), c = std::cos(angle);
    // Exact zeros for quarter turns, as AffineTransform::makeRotation does.
    if (std::abs(s) < 1e-12) s = 0;
    if (std::abs(c) < 1e-12) c = 0;
    const double k = 1 - c;
    Transform3D t;
    t.m11 = x * x * k + c, t.m12 = x * y * k + z * s, t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s, t.m22 = y * y * k + c, t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s, t.m32 = z * y * k - x * s, t.m33 = z * z * k + c;
    return t;
  }
  static Transform3D makeAffineTransform(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a, t.m12 = a.b, t.m21 = a.c, t.m22 = a.d, t.m41 = a.tx, t.m42 = a.ty;
    return t;
  }

  // This transform, then `t` (the platform's concat order).
  Transform3D concat(const Transform3D& t) const {
    const double a[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    const double b[4][4] = {{t.m11, t.m12, t.m13, t.m14},
                            {t.m21, t.m22, t.m23, t.m24},
                            {t.m31, t.m32, t.m33, t.m34},
                            {t.m41, t.m42, t.m43, t.m44}};
    double r[4][4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
            r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
  }
  Transform3D scale(double sx, double sy, double sz) const { return makeScale(sx, sy, sz).concat(*this); }
  Transform3D rotate(double angle, double x, double y, double z) const {
    return makeRotation(angle, x, y, z).concat(*this);
  }
  Transform3D translate(double tx, double ty, double tz) const { return makeTranslation(tx, ty, tz).concat(*this); }

  bool isIdentity() const { return *this == Transform3D{}; }
  // True when the transform keeps to the plane: an affine transform says all of it.
  bool isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
           m43 == 0 && m44 == 1;
  }
  // The plane part (exact when isAffine()).
  AffineTransform affineTransform() const { return {m11, m12, m21, m22, m41, m42}; }

  bool operator==(const Transform3D&) const = default;
};

}  // namespace platform::ui
