#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/channel.hpp"

TEST(Channel, ReceiverLearnsThatEverySenderIsGone) {
  auto [tx, rx] = channel::make<int>();
  EXPECT_FALSE(rx.closed());
  {
    auto copy = tx;
    ASSERT_TRUE(copy.send(1));
    tx = channel::Sender<int>();  // the original lets go; the copy still holds the channel
  }
  EXPECT_FALSE(rx.closed());  // one item is still waiting
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(rx.closed());

  auto [tx2, rx2] = channel::make<int>();
  auto start = std::chrono::steady_clock::now();
  std::thread t([s = std::move(tx2)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s = channel::Sender<int>();
  });
  // A wait for an item ends when the last sender goes, not at its time-out.
  EXPECT_FALSE(rx2.recv_timeout(std::chrono::seconds(20)).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(rx2.closed());
  t.join();
}
