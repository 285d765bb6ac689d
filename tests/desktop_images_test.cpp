#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/types.h>

extern "C" {
#include <stb/stb_image.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "base/applog.hpp"
#include "base/siphash.hpp"
#include "support/special_files.hpp"
#include "desktop/images.hpp"
#include "base/platform.hpp"
#include "support/media.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace fs = std::filesystem;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

imaging::Image gradient(int w, int h) {
  imaging::Image img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1)),
                                       static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1)),
                                       90, 255});
  return img;
}

void append(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size);
}

std::string png(const imaging::Image& img) {
  std::string out;
  stbi_write_png_to_func(append, &out, img.width, img.height, 4, img.rgba.data(), img.width * 4);
  return out;
}
std::string jpeg(const imaging::Image& img) {
  std::string out;
  stbi_write_jpg_to_func(append, &out, img.width, img.height, 4, img.rgba.data(), 90);
  return out;
}
std::string webp(const imaging::Image& img) {
  std::uint8_t* buf = nullptr;
  const std::size_t n = WebPEncodeLosslessRGBA(img.rgba.data(), img.width, img.height, img.width * 4, &buf);
  std::string out(reinterpret_cast<char*>(buf), n);
  WebPFree(buf);
  return out;
}

Reply image_reply(std::string bytes) { return Reply::text(std::move(bytes), 200, "image/octet-stream"); }

TEST(Imaging, DecodesByContentNotName) {
  const imaging::Image src = gradient(33, 17);
  for (const std::string& bytes : {png(src), jpeg(src), webp(src)}) {
    auto img = imaging::decode(bytes);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 33);
    EXPECT_EQ(img->height, 17);
    EXPECT_EQ(img->rgba.size(), 33u * 17u * 4u);
  }
  EXPECT_EQ(*imaging::decode(png(src)), src);  // lossless formats come back exact
  EXPECT_EQ(*imaging::decode(webp(src)), src);
  EXPECT_FALSE(imaging::decode("GIF89a....").has_value());
  EXPECT_FALSE(imaging::decode(png(src).substr(0, 40)).has_value());  // cut short
  EXPECT_FALSE(imaging::decode("").has_value());
  // Refused on its header alone above the pixel limit.
  EXPECT_FALSE(imaging::decode(png(src), 33 * 17 - 1).has_value());
  EXPECT_TRUE(imaging::decode(png(src), 33 * 17).has_value());
}

TEST(Imaging, JpegDecodesAtTheSmallestEighthScaleThatCoversTheSide) {
  const imaging::Image src = gradient(640, 480);
  const std::string j = jpeg(src);
  // Side asked → size decoded: n/8 of 640 × 480 with the shorter side at least the side.
  for (auto [side, w, h] : {std::tuple{60, 80, 60}, {120, 160, 120}, {121, 240, 180}, {480, 640, 480},
                            {2000, 640, 480}, {0, 640, 480}}) {
    auto img = imaging::decode_at_least(j, side);
    ASSERT_TRUE(img) << side;
    EXPECT_EQ(img->width, w) << side;
    EXPECT_EQ(img->height, h) << side;
    ASSERT_EQ(img->rgba.size(), static_cast<std::size_t>(w) * h * 4);
  }
  // The colours are those of the picture, opaque: the middle of the gradient stays there.
  auto quarter = imaging::decode_at_least(j, 120);
  const std::uint8_t* mid = &quarter->rgba[(60 * 160 + 80) * 4];
  EXPECT_NEAR(mid[0], 128, 6);
  EXPECT_NEAR(mid[1], 128, 6);
  EXPECT_NEAR(mid[2], 90, 6);
  EXPECT_EQ(mid[3], 255);
  // Other formats come whole; what does not decode, or passes the pixel limit, gives none.
  EXPECT_EQ(imaging::decode_at_least(png(gradient(64, 32)), 8)->width, 64);
  EXPECT_FALSE(imaging::decode_at_least(j.substr(0, 100), 60));
  EXPECT_FALSE(imaging::decode_at_least("\xFF\xD8\xFF garbage", 60));
  EXPECT_FALSE(imaging::decode_at_least(j, 60, 640 * 480 - 1));
}

TEST(Imaging, ResizeKeepsFlatColourAndHitsTheSize) {
  imaging::Image flat{7, 5, {}};
  for (int i = 0; i < 35; ++i) flat.rgba.insert(flat.rgba.end(), {10, 200, 30, 255});
  for (auto f : {imaging::Filter::Triangle, imaging::Filter::CatmullRom, imaging::Filter::Lanczos3})
    for (auto [w, h] : {std::pair{3, 2}, {20, 31}, {1, 1}}) {
      const imaging::Image out = imaging::resize(flat, w, h, f);
      ASSERT_EQ(out.width, w);
      ASSERT_EQ(out.height, h);
      for (std::size_t i = 0; i < out.rgba.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(out.rgba.begin() + i, out.rgba.begin() + i + 4),
                  (std::vector<std::uint8_t>{10, 200, 30, 255}));
    }
  const imaging::Image g = gradient(10, 10);
  EXPECT_EQ(imaging::resize(g, 10, 10, imaging::Filter::Triangle), g);
}

TEST(Images, SipHashNames) {
  // Reference values: CPython's bytes hash (SipHash-1-3) with hashing made deterministic.
  EXPECT_EQ(om::siphash13("https://example.com/a.jpg\xff"), 0x3d9c2df0bc518b89ULL);
  EXPECT_EQ(om::siphash13("\xff"), 0x30406ea523c53defULL);
}

class ImagesTest : public testing_support::TestEnv {
 protected:
  TestServer server;
  std::string disk(const std::string& url) { return images::cache_file(url); }
};

TEST_F(ImagesTest, CacheFileNameAndPlace) {
  const std::string f = images::cache_file("https://example.com/a.jpg");
  EXPECT_EQ(f, data_dir() + "/cache/images/3d9c2df0bc518b89");
}

TEST_F(ImagesTest, FetchCachesAndEveryKindSharesTheFile) {
  const imaging::Image src = gradient(1000, 500);
  server.on("GET", "/c.jpg", image_reply(png(src)));  // a PNG whatever the name says
  const std::string url = server.url("/c.jpg");

  auto plain = images::load(url);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->width, 480);
  EXPECT_EQ(plain->height, 240);
  EXPECT_EQ(testing_support::read_all(disk(url)), png(src));

  for (const std::string& key : {"glass:" + url, "vivid:glass:" + url, "glass-color:" + url,
                                 "vivid:glass-color:" + url, "tiny:" + url}) {
    auto img = images::load(key);
    ASSERT_TRUE(img.has_value()) << key;
    const int want = key.rfind("tiny:", 0) == 0 ? 12 : 96;
    EXPECT_EQ(img->width, want) << key;
    EXPECT_EQ(img->height, want) << key;
  }
  EXPECT_EQ(server.count("GET", "/c.jpg"), 1u);  // one download served them all
  // The vivid copy is the plain scene after the vivid grade.
  EXPECT_NE(images::load("glass:" + url)->rgba, images::load("vivid:glass:" + url)->rgba);
}

TEST_F(ImagesTest, SizesAndFormats) {
  server.on("GET", "/small.webp", image_reply(webp(gradient(480, 480))));
  server.on("GET", "/wide.jpg", image_reply(jpeg(gradient(600, 300))));
  EXPECT_EQ(images::load(server.url("/small.webp"))->width, 480);
  auto tiny = images::load("tiny:" + server.url("/wide.jpg"));
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->width, 12);
  EXPECT_EQ(tiny->height, 12);
}

TEST_F(ImagesTest, FailuresAreNotCached) {
  server.on("GET", "/missing.png", Reply::text("no", 404));
  EXPECT_FALSE(images::fetch(server.url("/missing.png")).has_value());
  EXPECT_FALSE(platform::exists(disk(server.url("/missing.png"))));

  // Not a picture: the cached file is removed so a later try downloads it again.
  server.on("GET", "/junk.png", image_reply("<html>not an image</html>"));
  EXPECT_FALSE(images::load(server.url("/junk.png")).has_value());
  EXPECT_FALSE(platform::exists(disk(server.url("/junk.png"))));

  // "vivid:" before a plain URL is not a URL: nothing is asked of the server.
  server.on("GET", "/p.png", image_reply(png(gradient(8, 8))));
  EXPECT_FALSE(images::load("vivid:" + server.url("/p.png")).has_value());
  EXPECT_EQ(server.count("GET", "/p.png"), 0u);
}

TEST_F(ImagesTest, EmptyFileIsDownloadedAgainAndCutBodyIsNotCached) {
  const std::string bytes = png(gradient(8, 8));
  server.on("GET", "/e.png", image_reply(bytes));
  fs::create_directories(images::cache_dir());
  testing_support::write_all(disk(server.url("/e.png")), "");
  EXPECT_EQ(images::fetch(server.url("/e.png")), bytes);
  EXPECT_EQ(server.count("GET", "/e.png"), 1u);
  EXPECT_EQ(testing_support::read_all(disk(server.url("/e.png"))), bytes);

  std::string big(images::kMaxDownload + 10, 'x');
  server.on("GET", "/big.png", image_reply(big));
  auto got = images::fetch(server.url("/big.png"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), images::kMaxDownload);
  EXPECT_FALSE(platform::exists(disk(server.url("/big.png"))));
  // Exactly at the cap is a whole body.
  big.resize(images::kMaxDownload);
  server.on("GET", "/cap.png", image_reply(big));
  EXPECT_EQ(images::fetch(server.url("/cap.png"))->size(), images::kMaxDownload);
  EXPECT_TRUE(platform::exists(disk(server.url("/cap.png"))));
  // A cached file larger than any download kept is no picture of ours: not read, fetched again.
  server.on("GET", "/huge.png", image_reply(bytes));
  ASSERT_TRUE(testing_support::make_sparse(disk(server.url("/huge.png")), images::kMaxDownload + 1));
  const auto huge = images::fetch(server.url("/huge.png"));
  EXPECT_TRUE(huge == bytes) << (huge ? huge->size() : 0) << " bytes";
  EXPECT_EQ(server.count("GET", "/huge.png"), 1u);
  EXPECT_EQ(fs::file_size(disk(server.url("/huge.png"))), bytes.size());
}

TEST_F(ImagesTest, EveryFormatRefusesAPictureOverThePixelLimit) {
  for (const char* name : {"huge.png", "huge.jpg", "huge.webp"}) {
    SCOPED_TRACE(name);
    const std::string& bytes = testing_support::media(name);
    ASSERT_LT(bytes.size(), 512u * 1024);  // small on disk
    // What the file's header says, read by the format's own library: a whole picture that big.
    int w = 0, h = 0, n = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const bool read = std::string_view(name).ends_with(".webp")
                          ? WebPGetInfo(data, bytes.size(), &w, &h) != 0
                          : stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &n) != 0;
    ASSERT_TRUE(read);
    ASSERT_GT(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h), imaging::kMaxPixels);
    EXPECT_FALSE(imaging::decode(bytes));
    EXPECT_FALSE(imaging::decode_at_least(bytes, 160));  // JPEG's scaled decoding has its own check
    // The loader, plain and fitted, gives no picture and keeps no file of it.
    const std::string path = std::string("/") + name;
    server.on("GET", path, image_reply(bytes));
    EXPECT_FALSE(images::load(server.url(path)));
    EXPECT_FALSE(images::load("fit:160:" + server.url(path)));
    EXPECT_FALSE(platform::exists(disk(server.url(path))));
  }
  // Under a limit that allows it the same JPEG decodes, at an eighth: it was the limit that refused.
  const auto allowed = imaging::decode_at_least(testing_support::media("huge.jpg"), 160, 8008ull * 8000);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->width, 1001);
}

// A name the cache gives its files: 16 lower-case hex digits.
std::string own_name(int n) {
  char b[17];
  std::snprintf(b, sizeof b, "%016x", n);
  return b;
}

TEST_F(ImagesTest, Prune) {
  applog::init(false);
  const std::string dir = images::cache_dir();
  fs::create_directories(dir);
  // Ten 15 MiB files, oldest first by modification time: 150 MiB exactly stays.
  const std::uint64_t size = 15u << 20;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 10; ++i) {
    const std::string p = dir + "/" + own_name(i);
    fs::resize_file((testing_support::write_all(p, ""), p), size);
    fs::last_write_time(p, now - std::chrono::hours(10 - i));
  }
  // What is not the cache's own neither counts nor goes, however old and large: a file of the
  // user's, a link with a cache file's name to another, a folder.
  const std::string notes = dir + "/notes.txt";
  ASSERT_TRUE(testing_support::make_sparse(notes, 200u << 20));
  fs::last_write_time(notes, now - std::chrono::hours(100));
  const std::string theirs = home() + "/film.mkv";
  fs::create_directories(home());
  ASSERT_TRUE(testing_support::make_sparse(theirs, 100u << 20));
  fs::create_symlink(theirs, dir + "/" + own_name(100));
  fs::create_directory(dir + "/" + own_name(101));
  images::prune_disk_cache();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(platform::exists(dir + "/" + own_name(i))) << i;
  // One byte more: the oldest go until at most 112.5 MiB is left (7 files, 105 MiB), a
  // temporary a crashed run left first of all.
  const std::string extra = dir + "/" + own_name(10);
  testing_support::write_all(extra, "1");
  const std::string leftover = dir + "/." + own_name(3) + ".1.0123456789abcdef.tmp";
  testing_support::write_all(leftover, "half");
  fs::last_write_time(leftover, now - std::chrono::hours(50));
  images::prune_disk_cache();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(platform::exists(dir + "/" + own_name(i)), i >= 3) << i;
  EXPECT_TRUE(platform::exists(extra));
  EXPECT_FALSE(platform::exists(leftover));
  EXPECT_EQ(fs::file_size(notes), 200u << 20);
  EXPECT_TRUE(fs::is_symlink(dir + "/" + own_name(100)));
  EXPECT_EQ(fs::file_size(theirs), 100u << 20);
  EXPECT_TRUE(fs::is_directory(dir + "/" + own_name(101)));
  const std::string log = testing_support::read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("Cache des pochettes élagué : 4 fichiers supprimés"), std::string::npos);
  EXPECT_EQ(log.find("élagué : 0"), std::string::npos);
}

// The cache folder, or the folder above it, as a link to a folder of the user's: nothing there
// is pruned, emptied or written, and covers still load (from the network).
TEST_F(ImagesTest, CacheFolderThroughALinkIsLeftAlone) {
  applog::init(false);
  const std::string bytes = png(gradient(8, 8));
  server.on("GET", "/c.png", image_reply(bytes));
  for (const char* linked : {"cache/images", "cache"}) {
    SCOPED_TRACE(linked);
    fs::remove_all(data_dir() + "/cache");
    fs::create_directories(data_dir());
    const std::string theirs = home() + "/" + (linked == std::string("cache") ? "big" : "photos");
    fs::create_directories(theirs);
    const auto now = fs::file_time_type::clock::now();
    // Three 100 MiB files, named as the cache names its own.
    for (int i = 0; i < 3; ++i) {
      const std::string p = theirs + "/" + own_name(i);
      ASSERT_TRUE(testing_support::make_sparse(p, 100u << 20));
      fs::last_write_time(p, now - std::chrono::hours(24 * (3 - i)));
    }
    testing_support::write_all(theirs + "/photo.jpg", "souvenir");
    if (linked == std::string("cache")) {
      // The cache would look in its "images" below the link.
      fs::create_directories(theirs + "/images");
      fs::rename(theirs + "/" + own_name(0), theirs + "/images/" + own_name(0));
    } else {
      fs::create_directories(data_dir() + "/cache");
    }
    fs::create_directory_symlink(theirs, data_dir() + "/" + linked);
    auto listing = [&] {
      std::vector<std::pair<std::string, std::uintmax_t>> out;
      for (const auto& e : fs::recursive_directory_iterator(theirs))
        out.emplace_back(e.path().string(), e.is_regular_file() ? e.file_size() : 0);
      std::sort(out.begin(), out.end());
      return out;
    };
    const auto before = listing();

    images::prune_disk_cache();
    EXPECT_EQ(images::fetch(server.url("/c.png")), bytes);
    EXPECT_EQ(images::empty_disk_cache(), 0u);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(fs::is_symlink(data_dir() + "/" + linked));
  }
  EXPECT_EQ(server.count("GET", "/c.png"), 2u);  // nothing was kept to read the second time
  const std::string log = testing_support::read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("Cache des pochettes sur disque inutilisé"), std::string::npos);
}

// A cache entry that is a link to a file of the user's (one over the 16 MiB a cache file may
// hold, an empty one, one holding a picture) is never read, replaced or written through: the
// file keeps its bytes and its mode.
TEST_F(ImagesTest, CacheEntryThatIsALinkIsNeverReadOrWrittenThrough) {
  const std::string bytes = png(gradient(8, 8));
  const std::string other = png(gradient(16, 4));
  fs::create_directories(images::cache_dir());
  fs::create_directories(home());
  struct Case {
    const char* name;
    std::uint64_t sparse;  // 0: `content`
    std::string content;
  } cases[] = {{"big.iso", images::kMaxDownload + 1, ""}, {"empty.txt", 0, ""}, {"picture.png", 0, other}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server.url("/p" + std::to_string(n++) + ".png");
    server.on("GET", url.substr(url.find("/p")), image_reply(bytes));
    const std::string theirs = home() + "/" + c.name;
    if (c.sparse) ASSERT_TRUE(testing_support::make_sparse(theirs, c.sparse));
    else testing_support::write_all(theirs, c.content);
    fs::permissions(theirs, fs::perms(0644));
    fs::create_symlink(theirs, disk(url));

    EXPECT_EQ(images::fetch(url), bytes);  // from the network, not through the link
    EXPECT_TRUE(fs::is_symlink(disk(url)));
    EXPECT_EQ(fs::file_size(theirs), c.sparse ? c.sparse : c.content.size());
    if (!c.sparse) {
      EXPECT_EQ(testing_support::read_all(theirs), c.content);
    }
    EXPECT_EQ(testing_support::file_mode(theirs), 0644u);
  }
}

}  // namespace
