// Images made from downloaded bytes: the header decides whether there is
// an image and what size it has.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Image.h"

namespace platform::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Image, ReadsTheSizeFromEachKnownHeader) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                     0,    0,   1,   0x2c, 0,   0,    0,    0x64};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xc8, 0x00};
  // SOI, an APP0 segment to skip, then a baseline frame of 640 × 480.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC0,
                      0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03};
  struct Case {
    const char* name;
    Bytes data;
    Image::Format format;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"png", png, Image::Format::PNG, 300, 100},
      {"gif", gif, Image::Format::GIF, 320, 200},
      {"jpeg", jpeg, Image::Format::JPEG, 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::imageWithData(c.data, 2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), c.format);
    EXPECT_EQ(image->pixelWidth(), c.width);
    EXPECT_EQ(image->pixelHeight(), c.height);
    EXPECT_EQ(image->size(), (Size{c.width / 2.0, c.height / 2.0}));
    EXPECT_EQ(image->data(), c.data);
  }
}

TEST(Image, BytesWithoutAReadableHeaderMakeNoImage) {
  const Bytes cases[] = {
      {},
      Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
      Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0},            // cut short
      Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},                      // zero size
      Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x04, 0x00, 0x00},                // scan before any frame
      Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 0x00},                      // segment runs past the end
  };
  for (const auto& data : cases) EXPECT_FALSE(Image::imageWithData(data)) << data.size();
}

}  // namespace
}  // namespace platform::ui
