#include "png_writer.hpp"

#include <csetjmp>

#include <png.h>

namespace tavro::capture_helper {
namespace {

struct Sink {
  std::vector<std::uint8_t> bytes;
  bool too_large = false;
};

void write_to_sink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->bytes.size() + length > kMaxPngBytes) {
    sink->too_large = true;
    png_error(png, "too large");
  }
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}

void flush_sink(png_structp) {}

// libpng reports failures by longjmp; everything it allocates is freed by
// png_destroy_write_struct, and no C++ object with a destructor lives between setjmp and the
// jump except the caller's sink and rows, which are declared outside.
bool encode_into(const RgbaImage& image, const std::vector<png_bytep>& rows, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, write_to_sink, flush_sink);
  // Screen content compresses well already at a low level; the high levels cost several
  // times the time for a few per cent.
  png_set_compression_level(png, 2);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != stride * image.height) {
    return std::nullopt;
  }
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + stride * y);
  }
  Sink sink;
  if (!encode_into(image, rows, sink) || sink.too_large) return std::nullopt;
  return std::move(sink.bytes);
}

}  // namespace tavro::capture_helper
