/*
 * Drives the player through a runtime whose clock moves only when a test advances frames, and
 * checks which events are reported and in what order. The fixture writes one filled and one empty
 * clip into a temporary folder and subscribes to the player's four events, each appending a word
 * to one shared list. A test calls the player first and then Frames, because reports arrive during
 * frames and not inside the calls.
 */
#include "platform/video_player/video_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"

namespace Platform {
namespace {

class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "clip.mp4") << "not really a video";
    // Opening the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(dir / "empty.mp4");
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    player = Engine::GameObject::Create("Player")->AddComponent<VideoPlayer>();
    player->clipSeconds = 2.0f;
    player->prepareCompleted.Add([this] { events.push_back("prepared"); });
    player->started.Add([this] { events.push_back("started"); });
    player->loopPointReached.Add([this] { events.push_back("ended"); });
    player->errorReceived.Add([this](const std::string&) { events.push_back("error"); });
  }
  // The handlers capture this, so the runtime goes while the event list still exists.
  void TearDown() override { runtime.reset(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(0.1);
      runtime->Frame();
    }
  }
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> runtime;
  // Must stay above dir, whose initialiser calls folder.Path().
  Engine::Testing::TemporaryFolder folder{"video-player"};
  const std::filesystem::path dir = folder.Path();
  VideoPlayer* player = nullptr;
  std::vector<std::string> events;
};

TEST_F(VideoPlayerTest, APreparedClipReportsItsStartAndItsEnd) {
  player->SetUrl("file://" + (dir / "clip.mp4").string());
  player->Prepare();
  EXPECT_TRUE(events.empty()) << "never inside the call";
  Frames(1);
  EXPECT_TRUE(player->isPrepared());
  EXPECT_EQ(player->texture(), "VideoTexture:clip.mp4");
  player->Play();
  Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started"}));
  // Puts the clock 1.9 seconds past the frame that reported the start, short of the 2.0-second
  // clip; two more frames make 2.1.
  Frames(19);
  EXPECT_TRUE(player->isPlaying());
  Frames(2);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started", "ended"}));
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(VideoPlayerTest, MissingEmptyOrNonLocalClipsReportAnError) {
  for (const std::string& url : {"file://" + (dir / "missing.mp4").string(), "file://" + (dir / "empty.mp4").string(),
                                 std::string("https://example.invalid/clip.mp4"), std::string("")}) {
    SCOPED_TRACE(url);
    events.clear();
    player->SetUrl(url);
    player->Prepare();
    Frames(1);
    EXPECT_EQ(events, std::vector<std::string>{"error"});
    EXPECT_FALSE(player->isPrepared());
  }
}

TEST_F(VideoPlayerTest, StopCancelsPendingReports) {
  player->SetUrl("file://" + (dir / "clip.mp4").string());
  player->Prepare();
  player->Play();
  player->Stop();
  // These 3.0 seconds outlast the clip, so a late start or end would show as well.
  Frames(30);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace Platform
