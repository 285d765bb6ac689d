// The transport of Discord's IPC socket shared by both clients: framing, cut frames and the
// order in which folders are searched.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop/integrations/discord_ipc.hpp"
#include "support/test_env.hpp"

namespace {

TEST(DiscordIpc, FramesSurviveAnyCutAndStayLittleEndian) {
  const std::string wire = discord_ipc::encode_frame(discord_ipc::Frame, "{\"a\":1}") +
                           discord_ipc::encode_frame(discord_ipc::Close, "");
  EXPECT_EQ(wire.substr(0, 8), std::string("\x01\0\0\0\x07\0\0\0", 8));
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    discord_ipc::FrameReader r;
    r.feed(std::string_view(wire).substr(0, cut));
    std::vector<discord_ipc::Message> got;
    while (auto m = r.next()) got.push_back(*m);
    r.feed(std::string_view(wire).substr(cut));
    while (auto m = r.next()) got.push_back(*m);
    ASSERT_EQ(got.size(), 2u) << cut;
    EXPECT_EQ(got[0].opcode, 1u);
    EXPECT_EQ(got[0].payload, "{\"a\":1}");
    EXPECT_EQ(got[1].opcode, 2u);
    EXPECT_EQ(got[1].payload, "");
  }
}

TEST(DiscordIpc, BlockingReadRefusesOversizedAndCutFrames) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_TRUE(discord_ipc::send_all(sv[0], discord_ipc::encode_frame(3, "ping")));
  auto m = discord_ipc::read_frame(sv[1]);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->opcode, 3u);
  EXPECT_EQ(m->payload, "ping");
  // A length of 4 GiB is refused without waiting for its bytes.
  ASSERT_TRUE(discord_ipc::send_all(sv[0], std::string("\x01\0\0\0\xff\xff\xff\xff", 8)));
  EXPECT_FALSE(discord_ipc::read_frame(sv[1]));
  // A frame cut by the peer closing.
  ASSERT_TRUE(discord_ipc::send_all(sv[0], discord_ipc::encode_frame(1, "abcdef").substr(0, 10)));
  close(sv[0]);
  EXPECT_FALSE(discord_ipc::read_frame(sv[1]));
  close(sv[1]);
}

class DiscordIpcFolders : public testing_support::TestEnv {};

TEST_F(DiscordIpcFolders, OwnFoldersFirstAndMissingOnesLeftOut) {
  const std::string run = dir_ / "rt";
  const std::string shared = dir_ / "shared";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((run + "/snap.discord").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  env_.set("TMPDIR", shared);
  env_.unset("TMP");
  env_.unset("TEMP");
  auto folders = discord_ipc::socket_folders(run);
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], run);
  EXPECT_EQ(folders[1], run + "/snap.discord");
  // Folders anyone may write into come after every private one.
  auto pos = std::find(folders.begin(), folders.end(), shared);
  ASSERT_NE(pos, folders.end());
  EXPECT_EQ(std::find(folders.begin(), folders.end(), run + "/app/com.discordapp.Discord"), folders.end());
  for (auto it = pos; it != folders.end(); ++it) {
    struct stat st;
    ASSERT_EQ(stat(it->c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWOTH) << *it;
  }
  // Without a runtime folder only the temporary folders are searched.
  EXPECT_EQ(discord_ipc::socket_folders("").front(), shared);
}

}  // namespace
