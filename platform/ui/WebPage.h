#pragma once
// What the web view shows of a page: no layout engine, only what a small
// page says: its title, its text in paragraphs, and what can be pressed.
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct WebPageControl {
  std::string label;
  // A script function the control calls (onclick="name()" or
  // href="javascript:name()"); the arguments are not read.
  std::optional<std::string> function;
  // Where a plain link leads, as written (relative to the page).
  std::optional<std::string> href;
};

struct WebPage {
  std::optional<std::string> title;
  // The body's text: one line per paragraph, heading or line break.
  std::string text;
  std::vector<WebPageControl> controls;

  // Reads HTML loosely: tags in any case, unclosed tags tolerated, the
  // common entities and numeric references decoded; script and style
  // contents are not text.
  static WebPage parse(const std::string& html);
};

}  // namespace platform::ui
