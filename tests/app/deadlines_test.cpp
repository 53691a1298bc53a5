#include <thread>

#include "app/app_fixture.h"
#include "app/event_loop.h"
#include "launch/launch.h"

namespace tovra::testing {
namespace {

class DeadlinesTest : public AppTest {};

TEST_F(DeadlinesTest, ABurstOfBlockedRequestsPushesAboutOncePer150ms) {
  start_urls = std::vector<std::string>{"https://ads.test/"};
  start();
  const std::uint64_t id = st().tabs[0].id;
  const std::uint64_t total_before = data->blocked_total();
  const int before = pushes();
  for (int i = 0; i < 1000; ++i) {
    send(AppEvent::blocked_request(id));
    if (auto due = app->next_deadline_ms(); due && *due <= clock.now_ms()) app->on_deadline();
    clock.advance_ms(1);
  }
  if (auto due = app->next_deadline_ms(); due && *due <= clock.now_ms() + 150) {
    clock.advance_ms(150);
    app->on_deadline();
  }
  EXPECT_LE(pushes() - before, 8);
  EXPECT_GE(pushes() - before, 6);
  EXPECT_EQ(snapshot()["blocked"], 1000);
  EXPECT_EQ(data->blocked_total(), total_before + 1000);
  EXPECT_TRUE(data->needs_save()) << "the statistics wait to be written";
  // A new page load resets the tab's count.
  send(AppEvent::navigation(id, "https://ads.test/2", true));
  EXPECT_EQ(snapshot()["blocked"], 0);
}

TEST_F(DeadlinesTest, MaximizeIsPushedFortyMillisecondsLater) {
  start();
  const int before = pushes();
  window.max = true;
  app->on_resized();
  EXPECT_EQ(app->next_deadline_ms(), clock.now_ms() + 40);
  app->on_resized();  // no change: no new deadline
  EXPECT_EQ(pushes(), before);
  clock.advance_ms(39);
  app->on_deadline();
  EXPECT_EQ(pushes(), before);
  clock.advance_ms(1);
  app->on_deadline();
  EXPECT_EQ(pushes(), before + 1);
  EXPECT_EQ(snapshot()["max"], true);
  EXPECT_FALSE(st().ui_push_at);
}

TEST_F(DeadlinesTest, ResizeLaysOutAndClosesThePopup) {
  start();
  tb(R"({"t":"panel","k":"menu"})");
  ASSERT_TRUE(popup());
  window.width = 900;
  window.height = 600;
  app->on_resized();
  EXPECT_FALSE(popup());
  EXPECT_EQ(toolbar()->bounds, (Rect{0, 0, 900, 85}));
  EXPECT_EQ(factory.for_tab(st().tabs[0].id)->bounds, (Rect{0, 85, 900, 515}));
}

TEST_F(DeadlinesTest, GovernorDeadlineComesFromThePassAndPushesWhatItChanged) {
  std::optional<std::int64_t> next;
  int passes = 0;
  bool sleep_first = false;
  hooks.governor_pass_fn = [&](const AppState& s) {
    ++passes;
    GovernorPlan plan{{clock.now_ms(), {}}, next};
    if (sleep_first) plan.tabs.steps.push_back({s.tabs[0].id, TabChange::kSleep, ""});
    return plan;
  };
  start();
  next = clock.now_ms() + 5000;
  key("c");
  EXPECT_EQ(st().governor_at, next);
  EXPECT_EQ(app->next_deadline_ms(), std::min(*next, *st().save_at));
  const int before = pushes();
  const int passes_before = passes;
  // A pass that changes nothing the toolbar shows sends nothing.
  next = clock.now_ms() + 10000;
  clock.advance_ms(5000);
  app->on_deadline();
  EXPECT_EQ(passes, passes_before + 1);
  EXPECT_EQ(pushes(), before);
  EXPECT_EQ(st().governor_at, next);
  next = std::nullopt;
  sleep_first = true;
  clock.advance_ms(5000);
  app->on_deadline();
  EXPECT_EQ(passes, passes_before + 2);
  EXPECT_EQ(pushes(), before + 1);
  EXPECT_EQ(snapshot()["tabs"][0]["st"], "asleep");
  EXPECT_EQ(factory.for_tab(st().tabs[0].id)->suspends, 1);
  EXPECT_FALSE(st().governor_at);
}

TEST_F(DeadlinesTest, NoDeadlineMeansWaitWithoutLimit) {
  start();
  clock.advance_ms(4000);
  app->on_deadline();
  EXPECT_FALSE(app->next_deadline_ms());
}

TEST_F(DeadlinesTest, MonitorTickReadsTheOpenQueueAndRunsThePass) {
  std::uint32_t seen_mb = 0;
  TickState kept;
  kept.audible_mask = 0b1;
  kept.game_engaged = true;
  hooks.monitor_tick_pass_fn = [&](const AppState& s, std::uint32_t mb) {
    seen_mb = mb;
    MonitorPlan plan{{clock.now_ms(), {}}, kept, mb > 1000};
    // Memory pressure: the first tab's page is unloaded.
    if (mb > 1000) plan.tabs.steps.push_back({s.tabs[0].id, TabChange::kUnload, "RAM"});
    if (mb == 0) plan.tick.reset();
    return plan;
  };
  start();
  // Second instances hand addresses over through the queue file.
  ASSERT_TRUE(launch::append_open_queue(dir, "https://q1.test/"));
  ASSERT_TRUE(launch::append_open_queue(dir, "https://q2.test/"));
  const int before = pushes();
  send(AppEvent::monitor_tick(800));
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://tovra.localhost/newtab", "https://q1.test/",
                                              "https://q2.test/"}));
  EXPECT_EQ(seen_mb, 800u);
  EXPECT_EQ(st().tick, kept) << "what the pass keeps is the handler's to store";
  const int after_queue = pushes();
  EXPECT_EQ(after_queue - before, 2);
  send(AppEvent::monitor_tick(1500));
  EXPECT_EQ(pushes(), after_queue + 1);
  EXPECT_EQ(snapshot()["tabs"][0]["st"], "off");
  kept = {};
  send(AppEvent::monitor_tick(0));
  EXPECT_EQ(st().tick.audible_mask, 0b1u) << "a plan that keeps nothing leaves it";
}

TEST_F(DeadlinesTest, ClearOnExitStartsTheWipeOnce) {
  int wipes = 0;
  hooks.start_wipe_fn = [&] {
    ++wipes;
    return Status::ok();
  };
  start();
  app->on_close_requested();
  app->on_loop_destroyed();
  EXPECT_EQ(wipes, 0);
  set("clear_on_exit", true);
  app->on_loop_destroyed();
  EXPECT_EQ(wipes, 1);
}

TEST_F(DeadlinesTest, EventsAfterExitAreIgnored) {
  start();
  app->on_close_requested();
  EXPECT_TRUE(app->exit_requested());
  EXPECT_TRUE(saved_session());
  key("t");
  EXPECT_EQ(st().tabs.size(), 1u);
}

TEST(EventQueue, DeliversInOrderWaitsForDeadlinesAndDropsAfterClose) {
  SystemClock clock;
  EventQueue q;
  auto proxy = q.proxy();
  auto code = [](const std::optional<AppEvent>& e) { return e && e->as<event::Key>() ? e->as<event::Key>()->code : ""; };
  proxy->post(AppEvent::key("a"));
  q.post(AppEvent::key("b"));
  EXPECT_EQ(code(q.wait(clock, std::nullopt)), "a");
  EXPECT_EQ(code(q.wait(clock, clock.now_ms() + 1000)), "b");
  const auto t0 = clock.now_ms();
  EXPECT_FALSE(q.wait(clock, t0 + 30));
  EXPECT_GE(clock.now_ms() - t0, 30);
  std::thread poster([proxy] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    proxy->post(AppEvent::key("c"));
  });
  EXPECT_EQ(code(q.wait(clock, std::nullopt)), "c");
  poster.join();
  q.close();
  proxy->post(AppEvent::key("d"));
  EXPECT_EQ(q.pending(), 0u);
  EXPECT_FALSE(q.wait(clock, std::nullopt));
}

TEST(EventQueue, ProxyOutlivesTheQueue) {
  std::shared_ptr<EventProxy> proxy;
  {
    EventQueue q;
    proxy = q.proxy();
  }
  proxy->post(AppEvent::key("late"));  // dropped, no crash
  SUCCEED();
}

TEST_F(DeadlinesTest, LoopRunsUntilTheLastTabCloses) {
  SystemClock real;
  EventQueue q;
  AppDeps deps{*settings, *data, *vault, real, window, factory, desktop, q, counters, hooks.services(),
               dir, std::nullopt, std::nullopt, false, "", false};
  App loop_app(std::move(deps));
  loop_app.start();
  q.post(AppEvent::key("t"));
  q.post(AppEvent::key("w"));
  q.post(AppEvent::key("w"));
  std::thread t([&] { run_event_loop(loop_app, q, real); });
  t.join();
  EXPECT_TRUE(loop_app.exit_requested());
  EXPECT_TRUE(loop_app.state().tabs.empty());
  EXPECT_TRUE(q.closed());
}

}  // namespace
}  // namespace tovra::testing
