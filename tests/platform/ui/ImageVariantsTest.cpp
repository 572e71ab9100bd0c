// Images read from files and the variants screens make of them: template
// rendering and stretchable caps share the original's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"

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

// A named image is read once and handed out again while its file stays as
// it was; a file rewritten at once (same length, same second), replaced,
// or removed gives what is on disk now.
TEST(ImageVariants, FileImagesAreKeptUntilTheFileChanges) {
  const std::string folder = std::getenv("LUMIDOR_HOME");
  const std::string path = writeFile("kept.png", kPng);
  auto first = imageNamedInFolder(folder, "kept.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(imageNamedInFolder(folder, "kept.png"), first);  // the same image: decoded once where drawn
  EXPECT_EQ(imageOfFile(path, 1.0), first);

  auto wider = kPng;
  wider[19] = 90;
  writeFile("kept.png", wider);
  auto rewritten = imageNamedInFolder(folder, "kept.png");
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->pixelWidth(), 90u);

  auto longer = kPng;
  longer[19] = 120;
  longer.push_back(0);
  const std::string other = writeFile("other.png", longer);
  std::filesystem::rename(other, path);
  ASSERT_TRUE(imageNamedInFolder(folder, "kept.png"));
  EXPECT_EQ(imageNamedInFolder(folder, "kept.png")->pixelWidth(), 120u);

  writeFile("kept.png", {'n', 'o'});
  EXPECT_FALSE(imageNamedInFolder(folder, "kept.png"));
  std::filesystem::remove(path);
  EXPECT_FALSE(imageNamedInFolder(folder, "kept.png"));
  writeFile("kept.png", kPng);
  ASSERT_TRUE(imageNamedInFolder(folder, "kept.png"));
  EXPECT_EQ(imageNamedInFolder(folder, "kept.png")->pixelWidth(), 60u);
}

}  // namespace
}  // namespace platform::ui
