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

  // The same colour with another alpha.
  Color colorWithAlphaComponent(double newAlpha) const { return {red, green, blue, newAlpha}; }

  bool operator==(const Color&) const = default;
};

}  // namespace platform::ui
