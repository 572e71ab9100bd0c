// The pictures the simulated middleware draws: every catalogue address
// answers a whole, valid PNG, of the size its query asks for in the shape of
// its kind, and a size it cannot draw is refused.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "sim/PngWriter.h"
#include "tests/sim/SimTestSupport.h"

namespace lumidor::sim::testing {
namespace {

struct Png {
  std::uint32_t width = 0, height = 0;
  std::size_t pixelBytes = 0;  // the inflated image data
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Reads the file chunk by chunk, checking every CRC, and inflates the image
// data; fails the test on anything a decoder would refuse.
Png readPng(const std::string& bytes) {
  Png png;
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string data;
  bool ended = false;
  for (std::size_t at = 8; at < bytes.size() && !ended;) {
    const std::uint32_t length = bigEndian(bytes, at);
    const std::string typed = bytes.substr(at + 4, 4 + length);
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    EXPECT_EQ(bigEndian(bytes, at + 8 + length), crc) << typed.substr(0, 4);
    const std::string type = typed.substr(0, 4);
    if (type == "IHDR") {
      png.width = bigEndian(typed, 4);
      png.height = bigEndian(typed, 8);
    } else if (type == "IDAT") {
      data += typed.substr(4);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  std::vector<Bytef> pixels((1 + std::size_t{png.width} * 3) * png.height + 16);
  uLongf size = pixels.size();
  EXPECT_EQ(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
  png.pixelBytes = size;
  return png;
}

// The RGB pixels of a picture, rows undone from the filter each names.
std::vector<std::uint8_t> pixelsOf(const std::string& bytes, const Png& png) {
  std::string data;
  for (std::size_t at = 8; at < bytes.size();) {
    const std::uint32_t length = bigEndian(bytes, at);
    if (bytes.substr(at + 4, 4) == "IDAT") data += bytes.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t rowSize = 1 + std::size_t{png.width} * 3;
  std::vector<Bytef> filtered(rowSize * png.height);
  uLongf size = filtered.size();
  EXPECT_EQ(uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
  std::vector<std::uint8_t> pixels(std::size_t{png.width} * 3 * png.height);
  for (std::size_t y = 0; y < png.height; ++y) {
    const Bytef* row = filtered.data() + rowSize * y;
    std::uint8_t* out = pixels.data() + (rowSize - 1) * y;
    const std::uint8_t* above = y > 0 ? out - (rowSize - 1) : nullptr;
    for (std::size_t i = 0; i + 1 < rowSize; ++i) {
      const int left = i >= 3 ? out[i - 3] : 0, up = above ? above[i] : 0;
      switch (row[0]) {
        case 0: out[i] = row[1 + i]; break;
        case 1: out[i] = static_cast<std::uint8_t>(row[1 + i] + left); break;
        case 2: out[i] = static_cast<std::uint8_t>(row[1 + i] + up); break;
        default: ADD_FAILURE() << "filter " << int(row[0]); return pixels;
      }
    }
  }
  return pixels;
}

TEST(PictureDrawing, EachPixelIsTheFrameTheBandOrTheBackground) {
  struct Case {
    std::uint32_t width, height, seed;
  };
  // Too small for inner pixels, one row or column, wide and tall, the band
  // reaching the frame, and sizes the app asks for.
  const Case cases[] = {{1, 1, 7},    {2, 5, 8},       {3, 1, 9},       {3, 3, 10},   {8, 8, 0xFFFFFFFF},
                        {7, 2, 11},   {13, 40, 12},    {57, 32, 13},    {384, 77, 14}, {256, 384, 15},
                        {720, 405, 16}, {1920, 1080, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string bytes = pictureAsPng(c.width, c.height, c.seed);
    const Png png = readPng(bytes);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    const auto pixels = pixelsOf(bytes, png);
    const int background[3] = {40 + int(c.seed & 0x7F), 40 + int((c.seed >> 8) & 0x7F), 40 + int((c.seed >> 16) & 0x7F)};
    const std::uint64_t bandWidth = std::max<std::uint64_t>(1, std::min(c.width, c.height) / 6);
    int wrong = 0;
    for (std::uint64_t y = 0; y < c.height && wrong < 3; ++y) {
      for (std::uint64_t x = 0; x < c.width && wrong < 3; ++x) {
        const bool onFrame = x == 0 || y == 0 || x + 1 == c.width || y + 1 == c.height;
        const std::uint64_t onDiagonal = x * c.height / c.width;
        const std::uint64_t distance = onDiagonal > y ? onDiagonal - y : y - onDiagonal;
        const int delta = onFrame ? -35 : distance < bandWidth ? 70 : 0;
        for (int i = 0; i < 3; ++i) {
          const int expected = std::clamp(background[i] + delta, 0, 255);
          const int seen = pixels[(y * c.width + x) * 3 + i];
          if (seen != expected) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << ": " << seen << " not " << expected;
            ++wrong;
            break;
          }
        }
      }
    }
    // Drawn again, the very same bytes.
    EXPECT_EQ(pictureAsPng(c.width, c.height, c.seed), bytes);
  }
}

using ImageRoutesTest = SimFixture;

TEST_F(ImageRoutesTest, PicturesOfTheAskedSizeInTheShapeOfTheirKind) {
  struct Case {
    std::string pathAndQuery;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"/images/avatars/fox.png", 8, 8},             // no size asked
      {"/images/posters/2001.jpg?h384", 256, 384},   // posters 2:3
      {"/images/covers/2001.jpg?w320", 320, 480},
      {"/images/products/generic.png?h96", 64, 96},
      {"/images/avatars/owl.png?w320", 320, 320},    // avatars and channel logos square
      {"/images/channels/7.png?h64", 64, 64},
      {"/images/channels/7-poster.jpg?w1920", 1920, 1080},  // the rest 16:9
      {"/images/epg/41.jpg?h1080", 1920, 1080},
      {"/images/promotions/1.jpg?w32", 32, 18},
      {"/images/poster-2002.png?h720", 480, 720},
      // The size is the last part of a query of the address's own. (A second
      // "?" never reaches a route: the HTTP server library refuses the
      // request line with 400.)
      {"/images/epg/41.jpg?token=abc&h32", 57, 32},
      {"/images/epg/41.jpg?token=abc", 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathAndQuery);
    auto result = client_->Get(c.pathAndQuery.c_str());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(result->get_header_value("Cache-Control"), "max-age=86400");
    const Png png = readPng(result->body);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.pixelBytes, (1 + std::size_t{c.width} * 3) * c.height);
    // The app's reader takes it too.
    auto image = platform::ui::Image::imageWithData(std::vector<std::uint8_t>(result->body.begin(), result->body.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), c.width);
    EXPECT_EQ(image->pixelHeight(), c.height);
  }
}

TEST_F(ImageRoutesTest, DifferentNamesAreDifferentPicturesAndOneNameIsAlwaysTheSame) {
  auto fox = client_->Get("/images/avatars/fox.png?w64");
  auto foxAgain = client_->Get("/images/avatars/fox.png?w64");
  auto owl = client_->Get("/images/avatars/owl.png?w64");
  ASSERT_TRUE(fox && foxAgain && owl);
  EXPECT_EQ(fox->body, foxAgain->body);
  EXPECT_NE(fox->body, owl->body);
}

TEST_F(ImageRoutesTest, SizesThatCannotBeDrawnAreRefused) {
  for (const char* query : {"?h0", "?w2049", "?h99999999999999999999"}) {
    SCOPED_TRACE(query);
    auto result = client_->Get((std::string("/images/epg/41.jpg") + query).c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(body(result)["errors"][0]["errorCode"], ErrorCode::BadRequest);
  }
  auto largest = client_->Get("/images/avatars/fox.png?w2048");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->status, 200);
  // Three segments deep is no catalogue address.
  EXPECT_EQ(client_->Get("/images/a/b/c.png")->status, 404);
}

}  // namespace
}  // namespace lumidor::sim::testing
