// Cropping and JPEG encoding, for the avatar a user uploads: libjpeg-turbo, because the
// avatar keeps its colour at full resolution (1 × 1 sampling), which stb's writer does not do
// below quality 90.
#include <algorithm>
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

}  // namespace imaging
