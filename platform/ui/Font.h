#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// A font: a face name and a size in points. Nothing draws glyphs here, so a
// font is the facts layout code asks for.
//
// Faces are known by name: the system font, the faces the app registers in
// its information dictionary under "UIAppFonts" (font files such as
// "OpenSans-Bold.ttf", known as their file name without the extension), and
// faces registered at run time. A name no one registered gives no font, as
// the platform answers nil for an unknown face.
//
// All members may be used from any thread.
class Font {
 public:
  // The face name the system font reports.
  static constexpr const char* kSystemFontName = ".SFUIText";

  // nullptr when no face of that name is known.
  static std::shared_ptr<Font> fontWithName(std::string_view fontName, double pointSize);
  static std::shared_ptr<Font> systemFontOfSize(double pointSize);

  // Makes a face known for the rest of the process.
  static void registerFontName(std::string fontName);
  static bool isFontNameKnown(std::string_view fontName);
  // Every known face: the information dictionary's, then the registered ones.
  static std::vector<std::string> knownFontNames();

  Font(std::string fontName, double pointSize, bool isSystemFont)
      : fontName_(std::move(fontName)), pointSize_(pointSize), isSystemFont_(isSystemFont) {}

  const std::string& fontName() const { return fontName_; }
  double pointSize() const { return pointSize_; }
  bool isSystemFont() const { return isSystemFont_; }

 private:
  std::string fontName_;
  double pointSize_;
  bool isSystemFont_;
};
using FontPtr = std::shared_ptr<Font>;

}  // namespace platform::ui
