// Pictures from the middleware are decoded only within a size that cannot
// run the app out of memory; the bytes' header is not trusted.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <tuple>
#include <string>
#include <vector>

#include "platform/base/FileUtil.h"
#include "platform/render/ImageDecoder.h"
#include "support/SourceTree.h"

namespace platform::render {
namespace {

std::vector<std::uint8_t> imageSeed(const std::string& name) {
  const auto bytes = base::FileUtil::readFile(lumidor_test::sourcePath("fuzz/corpus/images/" + name));
  EXPECT_TRUE(bytes) << name;
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

TEST(ImageDecoder, DecodesPicturesOfAnySensibleSize) {
  for (auto [name, decode, width, height] :
       {std::tuple{"small.png", &decodePNG, 12, 18}, std::tuple{"small.jpg", &decodeJPEG, 16, 8}}) {
    SCOPED_TRACE(name);
    cairo_surface_t* surface = decode(imageSeed(name));
    ASSERT_TRUE(surface);
    EXPECT_EQ(cairo_image_surface_get_width(surface), width);
    EXPECT_EQ(cairo_image_surface_get_height(surface), height);
    cairo_surface_destroy(surface);
  }
}

// A few bytes whose header asks for 30000 x 30000 (3.6 GB of pixels) or
// 60000 x 60000 (more than a surface can be): refused before anything is
// allocated. (Before, a JPEG of 60000 x 60000 wrote its rows through the
// null data of the surface Cairo could not make.)
TEST(ImageDecoder, AHeaderAskingForAHugePictureIsRefused) {
  EXPECT_EQ(decodePNG(imageSeed("huge-header.png")), nullptr);
  EXPECT_EQ(decodeJPEG(imageSeed("huge-frame.jpg")), nullptr);
  EXPECT_EQ(decodeJPEG(imageSeed("cut.jpg")), nullptr);
  EXPECT_EQ(decodePNG(imageSeed("cut.png")), nullptr);
}

}  // namespace
}  // namespace platform::render
