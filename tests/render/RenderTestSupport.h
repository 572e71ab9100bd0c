#pragma once
// Scenes for the renderer's tests: a window of a given size drawn at scale
// 2 once its layout has settled, compared with a golden picture or probed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/SourceTree.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"

namespace platform::render::testing {

inline std::shared_ptr<ui::Window> makeWindow(double width, double height,
                                              ui::Color background = ui::Color::whiteColor()) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, width, height));
  window->setBackgroundColor(background);
  return window;
}

// Lays the window out (and runs drawRect) as a layout pass does, then draws.
inline Picture draw(const std::shared_ptr<ui::Window>& window, double scale = 2) {
  ui::UIDriver(window).settle();
  return Renderer(scale).render(*window);
}

// A picture compared pixel for pixel with tests/fixtures/golden/<name>;
// LUMIDOR_UPDATE_GOLDEN=1 rewrites the golden instead. A mismatch leaves
// the picture drawn in the tests' picture folder (under build/) and says so.
inline void expectGolden(const Picture& picture, const std::string& name) {
  const std::string golden = lumidor_test::sourcePath("tests/fixtures/golden/" + name);
  if (const char* update = std::getenv("LUMIDOR_UPDATE_GOLDEN"); update && *update) {
    std::filesystem::create_directories(lumidor_test::sourcePath("tests/fixtures/golden"));
    ASSERT_TRUE(picture.writePNG(golden)) << golden;
    return;
  }
  auto expected = Picture::readPNG(golden, picture.scale());
  const auto actual = (std::filesystem::path(lumidor_test::picturesFolder()) / ("drawn-" + name)).string();
  std::filesystem::create_directories(std::filesystem::path(actual).parent_path());
  if (!expected) {
    picture.writePNG(actual);
    FAIL() << "no golden picture " << golden << " (drawn: " << actual
           << "); LUMIDOR_UPDATE_GOLDEN=1 writes it";
  }
  const long differing = Picture::differingPixels(picture, *expected);
  if (differing != 0) {
    picture.writePNG(actual);
    ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden << "; drawn: " << actual
                  << " (" << picture.width() << "x" << picture.height() << " against " << expected->width() << "x"
                  << expected->height() << ")";
  }
}

}  // namespace platform::render::testing
