// Installing into a temporary prefix: both programs, stripped, their desktop entries with the
// link schemes they take, their own icons at every hicolor size and the web shell's window icon
// where the shell looks for it; desktop-file-validate accepts both entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_env.hpp"

using testing_support::TempDir;

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The width and height a PNG file's header gives; 0 × 0 for anything else.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& path) {
  const std::string b = read(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  return {be(16), be(20)};
}

TEST(Install, BothProgramsTheirEntriesAndIcons) {
  TempDir prefix;
  const std::string cmd = "cmake --install '" + std::string(OM_BINARY_DIR) + "' --prefix '" +
                          prefix.path() + "' > '" + (prefix / "log") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read(prefix / "log");

  EXPECT_TRUE(executable(prefix / "bin/onmira_tavrel"));
  EXPECT_TRUE(executable(prefix / "bin/on-mira"));

  struct Entry {
    const char* file;
    const char* exec;
    const char* icon;
    const char* schemes;
  } entries[] = {
      {"onmira-tavrel.desktop", "Exec=onmira_tavrel %u", "com.onmira.tavrel",
       "MimeType=x-scheme-handler/onmira;x-scheme-handler/on-mira;"},
      {"com.onmira.Onmira.desktop", "Exec=on-mira %u", "com.onmira", "MimeType=x-scheme-handler/on-mira;"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.file);
    const std::string path = prefix / (std::string("share/applications/") + e.file);
    const std::string text = read(path);
    EXPECT_NE(text.find(std::string("\n") + e.exec + "\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\nIcon=") + e.icon + "\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\n") + e.schemes + "\n"), std::string::npos);
    // The icon the entry names, at each usual size of the theme.
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
      const std::string dir = std::to_string(size) + "x" + std::to_string(size);
      EXPECT_EQ(png_size(prefix / ("share/icons/hicolor/" + dir + "/apps/" + e.icon + ".png")),
                std::make_pair(size, size));
    }
    const std::string validate = "desktop-file-validate '" + path + "' > '" + (prefix / "validate") + "' 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << read(prefix / "validate");
  }

  // The two menu entries do not look alike: their icons differ at every size.
  for (const char* dir : {"16x16", "48x48", "256x256"}) {
    const std::string apps = prefix / (std::string("share/icons/hicolor/") + dir + "/apps/");
    EXPECT_NE(read(apps + "com.onmira.tavrel.png"), read(apps + "com.onmira.png")) << dir;
  }
  // Installed as a package has them: without their debug information.
  for (const char* program : {"bin/onmira_tavrel", "bin/on-mira"})
    EXPECT_EQ(read(prefix / program).find(".debug_info"), std::string::npos) << program;

  // The web shell's window icon, in the data folder of the prefix it was installed under.
  EXPECT_EQ(png_size(prefix / "share/on-mira/assets/logo/onmira_logo.png"), std::make_pair(512u, 512u));
}

}  // namespace
