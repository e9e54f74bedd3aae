/*
 * Clicks Log Out in a Root started at /courses, then checks the session user, the route and the
 * files on disk. Each test first calls start(), which can place a lesson on disk, then opens the
 * store, signs u1 in and builds the app around the fixture's own store. With a lesson present the
 * click only raises a question, and the chosen answer decides the rest; without one it signs out
 * at once.
 */
#include <gtest/gtest.h>

#include "frontend/app/Root.h"
#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/testing/Harness.h"
#include "tests/downloads/KeptDownload.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::FrameWorld;
using testing::Harness;

// Log Out with lessons downloaded on this computer asks what becomes of them.
class LogOutWithDownloads : public ::testing::Test {
 protected:
  std::unique_ptr<Harness> start(bool withDownloads) {
    if (withDownloads) {
      testing::keepDownload(root(), "u1", testing::keptItem("phys", "Physics", "p1", "Motion"),
                            100);
    }
    store.open("u1");
    world.http->on("POST", "/auth/v1/logout", 204, "");
    world.storeSession("u1", "ana@example.com");
    auto app = world.app();
    // The app gets a plain pointer, which stays valid because the store is a fixture member and
    // outlives the harness local to each test.
    app.downloads = &store;
    return std::make_unique<Harness>(std::make_unique<Root>(app), "/courses");
  }
  std::filesystem::path root() { return world.dir / "downloads"; }
  bool kept() {
    return std::filesystem::exists(root() / "u1" / "phys" / "chapter-p1" / "video.mp4");
  }

  // Must be declared before store, whose initializer calls root() and so reads world.dir.
  FrameWorld world;
  downloads::DownloadStore store{root()};
};

TEST_F(LogOutWithDownloads, KeepingThemSignsOutAndLeavesThemForNextTime) {
  auto h = start(true);
  h->click(h->getByRole("button", "Log Out"));
  EXPECT_TRUE(world.session->user.peek().has_value());
  EXPECT_NE(h->findByText("Keep your downloaded lessons?"), nullptr);
  h->click(h->getByRole("button", "Keep and log out"));
  EXPECT_FALSE(world.session->user.peek().has_value());
  EXPECT_EQ(h->router().current().path, "/login");
  EXPECT_TRUE(kept());
}

TEST_F(LogOutWithDownloads, DeletingThemSignsOutWithNothingLeft) {
  auto h = start(true);
  h->click(h->getByRole("button", "Log Out"));
  h->click(h->getByRole("button", "Delete and log out"));
  EXPECT_FALSE(world.session->user.peek().has_value());
  EXPECT_FALSE(kept());
  // kept() looks only at the video file, so this also proves that the course folder is gone.
  EXPECT_FALSE(std::filesystem::exists(root() / "u1" / "phys"));
}

TEST_F(LogOutWithDownloads, CancelStaysSignedIn) {
  auto h = start(true);
  h->click(h->getByRole("button", "Log Out"));
  h->click(h->getByRole("button", "Cancel"));
  EXPECT_TRUE(world.session->user.peek().has_value());
  EXPECT_EQ(h->findByText("Keep your downloaded lessons?"), nullptr);
  EXPECT_TRUE(kept());
}

TEST_F(LogOutWithDownloads, WithoutDownloadsThereIsNothingToAsk) {
  auto h = start(false);
  h->click(h->getByRole("button", "Log Out"));
  EXPECT_FALSE(world.session->user.peek().has_value());
  EXPECT_EQ(h->router().current().path, "/login");
}

}  // namespace
}  // namespace kestrova
