// Images read from files and the variants screens make of them: template
// rendering and stretchable caps share the original's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace platform::ui {
namespace {

// A PNG header of 60 × 30 pixels.
const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0,    0,   0,   60,  0,    0,    0,    30};

std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = std::string(std::getenv("LUMIDOR_HOME")) + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(ImageVariants, FromFileTakesTheScaleFromTheName) {
  struct Case {
    const char* name;
    double scale;
  };
  const Case cases[] = {{"icon.png", 1}, {"icon@2x.png", 2}, {"icon@3x.png", 3}, {"icon@4x.png", 1},
                        {"dir@2x.png", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::imageWithContentsOfFile(writeFile(c.name, kPng));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->size(), (Size{60 / c.scale, 30 / c.scale}));
  }
  EXPECT_FALSE(Image::imageWithContentsOfFile(std::string(std::getenv("LUMIDOR_HOME")) + "/missing.png"));
  EXPECT_FALSE(Image::imageWithContentsOfFile(std::getenv("LUMIDOR_HOME")));  // a folder
  EXPECT_FALSE(Image::imageWithContentsOfFile(writeFile("text.png", {'h', 'i'})));
}

TEST(ImageVariants, TemplateAndResizableVariantsShareTheBytes) {
  auto original = Image::imageWithData(kPng, 2);
  ASSERT_TRUE(original);
  EXPECT_EQ(original->renderingMode(), Image::RenderingMode::automatic);
  EXPECT_FALSE(original->isResizable());

  auto tinted = original->imageWithRenderingMode(Image::RenderingMode::alwaysTemplate);
  EXPECT_NE(tinted, original);
  EXPECT_EQ(tinted->renderingMode(), Image::RenderingMode::alwaysTemplate);
  EXPECT_EQ(original->renderingMode(), Image::RenderingMode::automatic);
  EXPECT_EQ(tinted->data().data(), original->data().data());  // the same bytes, not a copy
  EXPECT_EQ(tinted->size(), original->size());

  auto stretched = tinted->resizableImageWithCapInsets({5, 10, 5, 10});
  EXPECT_TRUE(stretched->isResizable());
  EXPECT_EQ(stretched->capInsets(), (EdgeInsets{5, 10, 5, 10}));
  EXPECT_EQ(stretched->resizingMode(), Image::ResizingMode::tile);
  EXPECT_EQ(stretched->renderingMode(), Image::RenderingMode::alwaysTemplate);  // carried over
  EXPECT_FALSE(tinted->isResizable());
  EXPECT_EQ(stretched->scale(), 2);
}

}  // namespace
}  // namespace platform::ui
