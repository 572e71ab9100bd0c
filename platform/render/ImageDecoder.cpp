/*
 * Turns PNG and JPEG bytes into Cairo image surfaces, which the caller must destroy; a null result
 * means failure. Both decoders check the size in the header with fitsDecodeLimits before pixel
 * memory is set aside. PNG data reaches Cairo through readBytes and a Reader, while libjpeg writes
 * JPEG rows straight into the surface.
 */
#include "platform/render/ImageDecoder.h"

#include <cairo.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace platform::render {

namespace {

struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

// A request past the end copies nothing and fails: with 10 bytes and at = 8, a length of 4 would
// need 12.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<Reader*>(closure);
  if (reader->at + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoder.
struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which jpegFail casts to
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Callers pass 32-bit sizes, so the 64-bit product cannot overflow; in 32 bits 65536 * 65536 would
// wrap to 0.
bool fitsDecodeLimits(unsigned long long width, unsigned long long height) {
  return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
         width * height <= kMaxDecodedPixels;
}

std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) |
         std::uint32_t(bytes[at + 3]);
}

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

}  // namespace

cairo_surface_t* decodePNG(const std::vector<std::uint8_t>& bytes) {
  // The size is in the first chunk, which must be IHDR.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 ||
      !fitsDecodeLimits(bigEndian32(bytes, 16), bigEndian32(bytes, 20))) {
    return nullptr;
  }
  Reader reader{&bytes};
  // Cairo reports failure through a surface in an error state, not a null pointer, so the status
  // decides.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readBytes, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* decodeJPEG(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct info;
  JpegError error;
  // Fills in the default handlers, so the two replacements must follow it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  // Volatile: read after a long jump back here.
  cairo_surface_t* volatile surface = nullptr;
  // Gives 0 when first called; jpegFail comes back here with 1. It must precede the libjpeg calls
  // below, which may fail.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!fitsDecodeLimits(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Cairo's RGB24 is B, G, R, X in memory on this little-endian machine.
  info.out_color_space = JCS_EXT_BGRX;
  // Sets output_width and output_height and uses the colour space chosen above, so it belongs
  // between that choice and the surface.
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height));
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !data) {
    jpeg_destroy_decompress(&info);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = data + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(stride);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The pixels were written behind Cairo's back, so it must be told before it draws from them.
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace platform::render
