// The pictures the simulated middleware draws: every catalogue address
// answers a whole, valid PNG, of the size its query asks for in the shape of
// its kind, and a size it cannot draw is refused.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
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
