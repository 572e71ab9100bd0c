#pragma once

namespace platform::ui {

// A colour in the device's RGB space: red, green, blue and alpha from 0 to 1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static Color colorWithRed(double red, double green, double blue, double alpha) { return {red, green, blue, alpha}; }
  static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
  static Color clearColor() { return {0, 0, 0, 0}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  // The platform's other named colours, with its values.
  static Color darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
  static Color lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
  static Color grayColor() { return colorWithWhite(0.5, 1); }
  static Color redColor() { return {1, 0, 0, 1}; }
  static Color greenColor() { return {0, 1, 0, 1}; }
  static Color blueColor() { return {0, 0, 1, 1}; }
  static Color cyanColor() { return {0, 1, 1, 1}; }
  static Color yellowColor() { return {1, 1, 0, 1}; }
  static Color magentaColor() { return {1, 0, 1, 1}; }
  static Color orangeColor() { return {1, 0.5, 0, 1}; }
  static Color purpleColor() { return {0.5, 0, 0.5, 1}; }
  static Color brownColor() { return {0.6, 0.4, 0.2, 1}; }

  // The components; always answers true (every colour here is RGB).
  bool getRed(double* r, double* g, double* b, double* a) const {
    if (r) *r = red;
    if (g) *g = green;
    if (b) *b = blue;
    if (a) *a = alpha;
    return true;
  }
  // True for a grey (red, green and blue equal), with its white level.
  bool getWhite(double* white, double* a) const {
    if (red != green || green != blue) return false;
    if (white) *white = red;
    if (a) *a = alpha;
    return true;
  }

  // Make this the fill colour, the stroke colour, or both, of the current
  // image context (nothing without one).
  void setFill() const;
  void setStroke() const;
  void set() const;

  // The same colour with another alpha.
  Color colorWithAlphaComponent(double newAlpha) const { return {red, green, blue, newAlpha}; }

  bool operator==(const Color&) const = default;
};

}  // namespace platform::ui
