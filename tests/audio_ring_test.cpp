/*
 * Checks the audio ring without any sound device: starting values, the sample queue underneath and
 * what a reset does to the played count. Samples go in as interleaved floats and come out two at a
 * time as a frame, so the values double as their own positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/mod.hpp"

TEST(AudioRing, InitialValues) {
  audio::Ring r;
  EXPECT_EQ(r.samples.size(), 0u);
  EXPECT_FLOAT_EQ(r.volume.load(), 0.8f);
  EXPECT_FLOAT_EQ(r.speed.load(), 1.0f);
  EXPECT_TRUE(r.paused.load());
  EXPECT_EQ(r.tap.rate, 48000u);
}

TEST(AudioRing, QueueKeepsOrderAcrossWrapAndGrowth) {
  audio::SampleQueue q(16);
  std::vector<float> in;
  for (int i = 0; i < 10; ++i) in.push_back(float(i));
  q.push(in.data(), in.size());
  float l, r;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(q.pop_frame(l, r));  // head moves to 8
  EXPECT_EQ(l, 6.0f);
  EXPECT_EQ(r, 7.0f);
  std::vector<float> more;
  for (int i = 10; i < 40; ++i) more.push_back(float(i));
  q.push(more.data(), more.size());  // wraps, then grows
  // Eight of the first ten samples were popped, leaving 8 and 9; thirty more make 32, and index i
  // holds 8 + i.
  ASSERT_EQ(q.size(), 32u);
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], float(8 + i));
  std::vector<float> out;
  q.drain_into(out);
  EXPECT_TRUE(q.empty());
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out.front(), 8.0f);
  EXPECT_EQ(out.back(), 39.0f);
  EXPECT_FALSE(q.pop_frame(l, r));
}

TEST(AudioRing, ResetSaturates) {
  audio::Ring r;
  float s[4] = {1, 2, 3, 4};
  r.push(s, 4);
  r.eof = true;
  r.ended = true;
  r.reset(95.5);
  EXPECT_EQ(r.queued(), 0u);
  EXPECT_EQ(r.played.load(), 95.5 * 48000);
  EXPECT_FALSE(r.eof.load());
  EXPECT_FALSE(r.ended.load());
  r.reset(-3);
  EXPECT_EQ(r.played.load(), 0u);
  r.reset(std::nan(""));
  EXPECT_EQ(r.played.load(), 0u);
  // 1e300 seconds is far beyond 64 bits of frames. Converting such a double to an integer is
  // undefined in C++, so the clamp has to come before the conversion.
  r.reset(1e300);
  EXPECT_EQ(r.played.load(), std::numeric_limits<std::uint64_t>::max());
}
