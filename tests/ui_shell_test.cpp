// The pictures the client carries and the coin texture the shell registers.
#include <gtest/gtest.h>

#include "ui/frame/mod.hpp"

namespace {

int alpha(const imaging::Image& img, int x, int y) {
  return img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3];
}

TEST(Shell, LogoScaledWithItsAspect) {
  auto big = ui::logo_rgba(1024);
  EXPECT_EQ(big.width, 1024);
  EXPECT_EQ(big.height, 1024);
  for (int size : {256, 48, 1}) {
    auto icon = ui::logo_rgba(size);
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    EXPECT_EQ(icon.rgba.size(), static_cast<std::size_t>(size) * size * 4);
  }
  auto icon = ui::logo_rgba(256);
  EXPECT_EQ(alpha(icon, 0, 0), 0);        // outside the disc
  EXPECT_EQ(alpha(icon, 128, 128), 255);  // inside it
}

// The window's icon is the client's green logo, the one its menu entry shows, not the web
// shell's violet one.
TEST(Shell, WindowIconIsTheClientsGreenLogo) {
  const imaging::Image violet = ui::logo_rgba(64), green = ui::client_icon(64);
  ASSERT_EQ(green.width, 64);
  ASSERT_EQ(green.rgba.size(), violet.rgba.size());
  auto at = [](const imaging::Image& img, int x, int y) { return &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4]; };
  int coloured = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t *v = at(violet, x, y), *g = at(green, x, y);
      EXPECT_EQ(g[3], v[3]);  // the same shape
      if (v[3] < 255 || v[2] < v[1] + 40) continue;
      ++coloured;  // violet in the logo, green in the icon
      EXPECT_GT(g[1], g[0]) << x << "," << y;
      EXPECT_GT(g[1], g[2]) << x << "," << y;
    }
  EXPECT_GT(coloured, 64 * 64 / 10);
}

TEST(Shell, CoinTexture) {
  auto coin = ui::coin_rgba();
  ASSERT_EQ(coin.width, 96);
  ASSERT_EQ(coin.height, 96);
  EXPECT_EQ(alpha(coin, 0, 0), 0);
  EXPECT_EQ(alpha(coin, 48, 48), 255);

  auto ctx = ui::Context::headless({200, 200}, 1);
  auto tex = ui::load_coin(ctx);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->name, "omcoin");
  EXPECT_EQ(tex->size(), ui::Vec2(96, 96));
  EXPECT_NE(tex->id, 0u);
  EXPECT_EQ(ctx.texture("omcoin"), tex);
  ctx.free_texture("omcoin");
  EXPECT_FALSE(ctx.texture("omcoin"));
  EXPECT_EQ(tex->id, 0u);  // holders of the handle now paint nothing
}

}  // namespace
