// The headless shell's webviews ask the program's page policy as the Qt
// ones do: before each navigation of a content tab, and once when it closes.
#include "platform/headless/headless_views.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovra::headless {
namespace {

struct RecordingProxy final : EventProxy {
  void post(AppEvent e) override { events.push_back(std::move(e)); }
  std::vector<AppEvent> events;
};

// Sends one address elsewhere, as the https upgrade does; lets the rest through.
struct RecordingPolicy final : PagePolicy {
  RequestVerdict request(const WebRequest&) override { return {}; }
  NavigationDecision navigation(std::uint64_t tab, std::string_view url, bool is_private, bool) override {
    navigations.push_back({tab, std::string(url), is_private});
    if (url == "http://plain.example/") return {false, "https://plain.example/"};
    return {};
  }
  std::optional<std::string> navigation_failed(NavigationError, std::string_view) override { return {}; }
  PermissionDecision permission(std::string_view, PermissionKind, std::string_view) override {
    return PermissionDecision::kDeny;
  }
  void webview_closed(std::uint64_t tab) override { closed.push_back(tab); }
  std::optional<StandIn> stand_in(std::string_view) override { return std::nullopt; }
  bool blocks_window(std::string_view, std::string_view) override { return false; }

  struct Navigation {
    std::uint64_t tab;
    std::string url;
    bool is_private;
  };
  std::vector<Navigation> navigations;
  std::vector<std::uint64_t> closed;
};

TEST(HeadlessViews, ContentTabsAskThePolicyAndLoadOnlyWhatItLets) {
  RecordingProxy proxy;
  RecordingPolicy policy;
  HeadlessWebviews factory(proxy);
  factory.set_policy(policy);
  WebviewOptions tab;
  tab.tab_id = 4;
  tab.is_private = true;
  auto view = factory.create(tab);

  view->navigate("https://a.example/");
  EXPECT_EQ(view->current_url(), "https://a.example/");
  ASSERT_EQ(proxy.events.size(), 3u) << "start, title, end";
  EXPECT_EQ(proxy.events[0].kind(), AppEvent::Kind::kNavigation);

  proxy.events.clear();
  view->navigate("http://plain.example/");
  EXPECT_EQ(view->current_url(), "https://a.example/") << "a refused navigation loads nothing";
  ASSERT_EQ(proxy.events.size(), 1u);
  const auto* redirect = proxy.events[0].as<event::NavigateTab>();
  ASSERT_NE(redirect, nullptr);
  EXPECT_EQ(redirect->tab_id, 4u);
  EXPECT_EQ(redirect->url, "https://plain.example/");

  ASSERT_EQ(policy.navigations.size(), 2u);
  EXPECT_EQ(policy.navigations[1].tab, 4u);
  EXPECT_TRUE(policy.navigations[1].is_private);

  view->close();
  view.reset();  // closing twice (close, then the destructor) tells the policy once
  EXPECT_EQ(policy.closed, std::vector<std::uint64_t>{4});
}

TEST(HeadlessViews, OurOwnViewsNeverReachThePolicy) {
  RecordingProxy proxy;
  RecordingPolicy policy;
  HeadlessWebviews factory(proxy);
  factory.set_policy(policy);
  for (WebviewKind kind : {WebviewKind::kToolbar, WebviewKind::kSidePanel, WebviewKind::kPopup}) {
    WebviewOptions o;
    o.kind = kind;
    auto view = factory.create(o);
    view->navigate("http://plain.example/");
    EXPECT_EQ(view->current_url(), "http://plain.example/");
  }
  EXPECT_TRUE(policy.navigations.empty());
  EXPECT_TRUE(policy.closed.empty());
  EXPECT_TRUE(proxy.events.empty());
}

}  // namespace
}  // namespace tovra::headless
