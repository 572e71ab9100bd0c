/*
 * Builds images from encoded bytes, whose headers give the format and pixel size, or from a
 * recorded drawing. Loading a file ends in imageWithData, which tries the PNG, GIF and JPEG
 * readers in turn. Changing the rendering mode, the caps or the decoded pixels happens on a copy
 * made by variant(), so an image already handed out stays as it was. Decoding and scaling go
 * through two process-wide function pointers and are skipped until those are installed.
 */
#include "platform/ui/Image.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/base/FileUtil.h"
#include "platform/ui/ImageContext.h"

namespace platform::ui {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Does no bounds check: the caller must know that at + 1 lies inside the data. The bytes 01 2C
// give 300.
std::uint32_t be16(const Bytes& d, std::size_t at) { return (std::uint32_t(d[at]) << 8) | d[at + 1]; }
std::uint32_t be32(const Bytes& d, std::size_t at) { return (be16(d, at) << 16) | be16(d, at + 2); }
// GIF stores the low byte first, so here 2C 01 gives 300.
std::uint32_t le16(const Bytes& d, std::size_t at) { return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8); }

bool startsWith(const Bytes& d, const char* magic, std::size_t length) {
  return d.size() >= length && std::memcmp(d.data(), magic, length) == 0;
}

// The first chunk of a PNG must be IHDR: width and height, big-endian.
bool readPng(const Bytes& d, std::uint32_t& w, std::uint32_t& h) {
  // 24 bytes cover the signature (8), the chunk length and type (4 each), and width and height (4
  // each), so the reads below stay in range.
  if (!startsWith(d, "\x89PNG\r\n\x1a\n", 8) || d.size() < 24) return false;
  if (std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  w = be32(d, 16);
  h = be32(d, 20);
  return true;
}

bool readGif(const Bytes& d, std::uint32_t& w, std::uint32_t& h) {
  if ((!startsWith(d, "GIF87a", 6) && !startsWith(d, "GIF89a", 6)) || d.size() < 10) return false;
  w = le16(d, 6);
  h = le16(d, 8);
  return true;
}

// Walks the marker segments up to the first start-of-frame.
bool readJpeg(const Bytes& d, std::uint32_t& w, std::uint32_t& h) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t at = 2;
  // Four bytes are the marker and its length field; data cut short before a frame ends the loop
  // and is refused.
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return false;
    const std::uint8_t marker = d[at + 1];
    // Moving one byte, not two, lets the last FF of a run pair with the marker code after it.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end or scan data before any frame
    const std::uint32_t length = be16(d, at + 2);
    // The length counts its own two bytes, so a smaller value is malformed.
    if (length < 2) return false;
    // C4, C8 and CC lie inside the frame range but are not frame headers (C4 holds Huffman
    // tables).
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // Marker (2), length (2), precision (1), height (2) and width (2) make nine bytes; height
      // comes before width.
      if (at + 9 > d.size()) return false;
      h = be16(d, at + 5);
      w = be16(d, at + 7);
      return true;
    }
    // The length leaves out the marker itself: a segment at 2 with length 16 is followed by one at
    // 20.
    at += 2 + length;
  }
  return false;
}

}  // namespace

std::shared_ptr<Image> Image::imageWithData(const std::vector<std::uint8_t>& data, double scale) {
  std::uint32_t w = 0, h = 0;
  Format format;
  if (readPng(data, w, h)) {
    format = Format::PNG;
  } else if (readGif(data, w, h)) {
    format = Format::GIF;
  } else if (readJpeg(data, w, h)) {
    format = Format::JPEG;
  } else {
    return nullptr;
  }
  if (w == 0 || h == 0) return nullptr;
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<Image> image(new Image());
  image->format_ = format;
  image->pixelWidth_ = w;
  image->pixelHeight_ = h;
  image->scale_ = scale > 0 ? scale : 1.0;
  image->data_ = std::make_shared<const std::vector<std::uint8_t>>(data);
  return image;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(std::string_view path) {
  const std::string file(path);
  bool isDirectory = false;
  if (file.empty() || !base::FileUtil::fileExists(file, &isDirectory) || isDirectory) return nullptr;
  auto bytes = base::FileUtil::readFile(file);
  if (!bytes) return nullptr;
  // The scale is the "@<n>x" that ends the file's base name.
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // A leading dot is part of the name, not the start of an extension.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  double scale = 1.0;
  // Something must precede the suffix: "icon@2x" gives 2, while a bare "@2x" stays at 1.
  if (name.size() > 3 && name[name.size() - 1] == 'x' && name[name.size() - 3] == '@' &&
      (name[name.size() - 2] == '2' || name[name.size() - 2] == '3')) {
    scale = name[name.size() - 2] - '0';
  }
  return imageWithData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), scale);
}

std::shared_ptr<Image> Image::imageWithDrawing(std::shared_ptr<const Drawing> drawing) {
  if (!drawing) return nullptr;
  std::shared_ptr<Image> image(new Image());
  image->scale_ = drawing->scale > 0 ? drawing->scale : 1.0;
  // Whole pixels, as a bitmap of that many points at that scale has.
  image->pixelWidth_ = static_cast<std::uint32_t>(std::ceil(std::max(0.0, drawing->size.width) * image->scale_));
  // 10.2 points at scale 2 are 20.4, so 21 pixels, and size() then answers 10.5. A negative size
  // becomes 0.
  image->pixelHeight_ = static_cast<std::uint32_t>(std::ceil(std::max(0.0, drawing->size.height) * image->scale_));
  image->drawing_ = std::move(drawing);
  return image;
}

const std::vector<std::uint8_t>& Image::data() const {
  // Static, so the returned reference stays valid for an image without bytes.
  static const std::vector<std::uint8_t> none;
  return data_ ? *data_ : none;
}

// A shallow copy: bytes, drawing and any decoded pixels are shared through their pointers.
std::shared_ptr<Image> Image::variant() const { return std::shared_ptr<Image>(new Image(*this)); }

namespace {
std::atomic<Image::DisplayPreparer> displayPreparer{nullptr};
std::atomic<Image::FillPreparer> fillPreparer{nullptr};
}  // namespace

void Image::setDisplayPreparer(DisplayPreparer preparer) { displayPreparer.store(preparer); }

void Image::setFillPreparer(FillPreparer preparer) { fillPreparer.store(preparer); }

void Image::prepareToFill(Size points, double scale) const {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it
  // meanwhile.
  const FillPreparer preparer = fillPreparer.load();
  if (!preparer || isDrawn() || !data_ || format_ == Format::GIF) return;
  // Written as a negated test so that NaN is refused too.
  if (!(points.width > 0 && points.height > 0 && scale > 0)) return;
  preparer(shared_from_this(), points, scale);
}

std::shared_ptr<Image> Image::preparingForDisplay() const {
  auto self = std::const_pointer_cast<Image>(shared_from_this());
  const DisplayPreparer preparer = displayPreparer.load();
  if (!preparer || prepared_ || isDrawn() || !data_ || format_ == Format::GIF) return self;
  auto pixels = preparer(*this);
  if (!pixels) return self;
  // The pixels go on a copy because other threads may already be reading this image.
  auto image = variant();
  image->prepared_ = std::move(pixels);
  return image;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(RenderingMode mode) const {
  auto image = variant();
  image->renderingMode_ = mode;
  return image;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets, ResizingMode mode) const {
  auto image = variant();
  image->capInsets_ = insets;
  image->resizingMode_ = mode;
  image->resizable_ = true;
  return image;
}

void Image::drawInRect(Rect rect) const {
  if (auto context = graphicsGetCurrentContext()) context->drawImage(shared_from_this(), rect);
}

void Image::drawInRect(Rect rect, BlendMode mode, double alpha) const {
  if (auto context = graphicsGetCurrentContext()) context->drawImage(shared_from_this(), rect, mode, alpha);
}

// size() is in points, so the image is drawn at its natural size.
void Image::drawAtPoint(Point point) const { drawInRect(Rect(point, size())); }

}  // namespace platform::ui
