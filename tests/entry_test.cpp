#include <cmath>

#include "entry.hpp"
#include "support/test_env.hpp"

using namespace testing_support;

TEST(Entry, Arguments) {
  auto a = entry::parse_args({"--foo", "--debug-log", "on-mira://track/1", "x"});
  EXPECT_TRUE(a.debug_log);
  EXPECT_FALSE(a.crash_test);
  EXPECT_EQ(a.deep_link, "on-mira://track/1");
  EXPECT_EQ(entry::parse_args({"--a", "--b", "link"}).deep_link, "link");
  EXPECT_EQ(entry::parse_args({"--a", ""}).deep_link, "");
  EXPECT_EQ(entry::parse_args({"-"}).deep_link, "-");
  EXPECT_FALSE(entry::parse_args({"--crash-test"}).deep_link);
}

TEST(Entry, WindowSizeTable) {
  struct Case {
    float pw, ph;
    bool pmax, first;
    std::optional<std::string> size, off;
    float w, h;
    bool max;
    bool has_off;
  } cases[] = {
      {1200, 800, false, true, std::nullopt, std::nullopt, 1200, 800, true, false},
      {300, 200, false, false, std::nullopt, std::nullopt, 800, 560, false, false},
      {1200, 800, false, false, " 1280 , 800 ", std::nullopt, 1280, 800, false, false},
      {1200, 800, false, false, "1280x800x600", std::nullopt, 1200, 800, false, false},
      {1200, 800, false, false, "1280xabcx800", std::nullopt, 1280, 800, false, false},
      {1200, 800, true, true, "", std::nullopt, 1200, 800, false, false},
      {NAN, NAN, true, false, std::nullopt, std::nullopt, 800, 560, true, false},
      {1200, 800, false, true, std::nullopt, "1920x1080", 1200, 800, false, true},
      {1200, 800, false, false, std::nullopt, "1920X1080", 1200, 800, false, false},
  };
  for (const auto& c : cases) {
    auto p = entry::plan_window(c.pw, c.ph, c.pmax, c.first, c.size, c.off);
    SCOPED_TRACE(c.size.value_or("-") + " / " + c.off.value_or("-"));
    EXPECT_EQ(p.size.w, c.w);
    EXPECT_EQ(p.size.h, c.h);
    EXPECT_EQ(p.maximized, c.max);
    EXPECT_EQ(p.offscreen.has_value(), c.has_off);
  }
  auto off = entry::parse_offscreen("1920x1080");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->w, 1920);
  EXPECT_EQ(off->h, 1080);
  EXPECT_FALSE(entry::parse_offscreen(" 1920x1080"));
}

class Program : public TestEnv {};

TEST_F(Program, CrashTestWritesFatalTextAndLogLine) {
  auto r = run_program({OM_PROGRAM, "--crash-test"});
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("Onmira Tavrel a rencontré une erreur et doit se fermer.\n\n"
                       "--crash-test : plantage volontaire"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Le détail est dans le journal :\n" + data_dir() +
                       "/logs/onmira_tavrel.log\n"),
            std::string::npos);
  std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("[INFO] Onmira Tavrel 1.1.0 démarre (x86_64)\n"), std::string::npos);
  EXPECT_NE(log.find("[ERREUR] Plantage dans le fil « main » : --crash-test : plantage volontaire"),
            std::string::npos);
}
