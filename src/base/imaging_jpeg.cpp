// Cropping and JPEG encoding, for the avatar a user uploads: libjpeg-turbo, because the
// avatar keeps its colour at full resolution (1 × 1 sampling), which stb's writer does not do
// below quality 90. And JPEG decoding at a reduced scale, for covers drawn small.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/imaging.hpp"

namespace imaging {

Image crop(const Image& src, int x, int y, int width, int height) {
  x = std::clamp(x, 0, src.width);
  y = std::clamp(y, 0, src.height);
  width = std::clamp(width, 0, src.width - x);
  height = std::clamp(height, 0, src.height - y);
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = src.rgba.data() + (static_cast<std::size_t>(y + row) * src.width + x) * 4;
    std::copy(from, from + static_cast<std::size_t>(width) * 4, out.rgba.data() + static_cast<std::size_t>(row) * width * 4);
  }
  return out;
}

Image centre_square(const Image& src) {
  const int side = std::min(src.width, src.height);
  return crop(src, (src.width - side) / 2, (src.height - side) / 2, side, side);
}

std::string encode_jpeg(const Image& src, int quality) {
  if (src.width < 1 || src.height < 1) return {};
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  // The library's fatal errors end in exit(); nothing it is given here can raise one (the
  // sizes and the destination are ours), so its default handler stays.
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(src.width);
  c.image_height = static_cast<JDIMENSION>(src.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  for (int i = 0; i < c.num_components; ++i) {
    c.comp_info[i].h_samp_factor = 1;
    c.comp_info[i].v_samp_factor = 1;
  }
  c.optimize_coding = FALSE;
  c.write_JFIF_header = TRUE;
  c.density_unit = 0;
  c.X_density = 1;
  c.Y_density = 1;
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(src.width) * 3);
  while (c.next_scanline < c.image_height) {
    const std::uint8_t* px = src.rgba.data() + static_cast<std::size_t>(c.next_scanline) * src.width * 4;
    for (int x = 0; x < src.width; ++x) {
      row[x * 3] = px[x * 4];
      row[x * 3 + 1] = px[x * 4 + 1];
      row[x * 3 + 2] = px[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

namespace {

// The library's fatal errors jump back here instead of ending the process.
struct JumpError {
  jpeg_error_mgr mgr{};
  std::jmp_buf back{};
};

[[noreturn]] void jump_back(j_common_ptr c) { std::longjmp(reinterpret_cast<JumpError*>(c->err)->back, 1); }
void quiet(j_common_ptr, int) {}

// The scaled decoding itself; none on any error. Only plain data lives across the jump.
bool decode_scaled(std::string_view bytes, int side, std::uint64_t max_pixels, Image& out) {
  jpeg_decompress_struct d{};
  JumpError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jump_back;
  err.mgr.emit_message = quiet;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || d.image_width == 0 || d.image_height == 0 ||
      static_cast<std::uint64_t>(d.image_width) * d.image_height > max_pixels) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  d.out_color_space = JCS_EXT_RGBA;
  d.scale_denom = 8;
  for (d.scale_num = 1; d.scale_num < 8; ++d.scale_num) {
    jpeg_calc_output_dimensions(&d);
    if (static_cast<int>(std::min(d.output_width, d.output_height)) >= side) break;
  }
  jpeg_start_decompress(&d);
  out.width = static_cast<int>(d.output_width);
  out.height = static_cast<int>(d.output_height);
  out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.rgba.data() + static_cast<std::size_t>(d.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

}  // namespace

std::optional<Image> decode_at_least(std::string_view bytes, int side, std::uint64_t max_pixels) {
  if (side > 0 && sniff(bytes) == Format::Jpeg) {
    Image img;
    if (decode_scaled(bytes, side, max_pixels, img)) return img;
  }
  // Whatever libjpeg refuses (a CMYK picture, a broken file) gets the usual decoder's answer.
  return decode(bytes, max_pixels);
}

}  // namespace imaging
