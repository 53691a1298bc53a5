// The page policy over the real blocker, a small list and a fresh data
// folder: what a shell asks about a page is answered by that page's own site.
#include "browser/page_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <span>

#include "api/webview.h"
#include "blocker/blocker.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/json.h"
#include "settings/settings.h"
#include "support/job_limits_fake.h"

namespace tovra {
namespace {

// Counts the init scripts the site-script step gives a tab's webview.
class CountingWebview final : public Webview {
 public:
  void navigate(const std::string&) override {}
  void load_html(const std::string&) override {}
  void reload() override {}
  void hard_reload() override {}
  void run_script(const std::string&) override {}
  void set_bounds(const Rect&) override {}
  void set_visible(bool) override {}
  void focus() override {}
  void set_zoom(double) override {}
  void set_background(std::uint32_t) override {}
  void set_muted(bool) override {}
  bool playing_audio() const override { return false; }
  void suspend() override {}
  void resume() override {}
  void set_memory_low(bool) override {}
  int add_init_script(const std::string&) override { return ++added; }
  void remove_init_script(int) override { ++removed; }
  void open_devtools() override {}
  void set_color_scheme(ColorScheme) override {}
  std::string current_url() const override { return {}; }
  void print() override {}
  void close() override {}

  int added = 0, removed = 0;
};

class PagePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    const std::string root = base && *base ? base : "/tmp";
    files::make_dirs(root);
    std::string tmpl = files::join(root, "policy-XXXXXX");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    settings_.emplace(dir_, limits_);
    settings_->set_site_flag(SiteList::kShieldsOff, "open.example", true);
    blocker_.emplace(*settings_, dir_);
    blocker::ListInput list{"||ads.example^\n/doc-rule$document\n", 0};
    blocker_->engine().install(blocker::Engine::build(std::span<const blocker::ListInput>(&list, 1)));
    policy_.emplace(*blocker_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string dir_;
  RecordingJobLimits limits_;
  std::optional<SettingsStore> settings_;
  std::optional<blocker::Blocker> blocker_;
  std::optional<BlockerPagePolicy> policy_;
};

TEST_F(PagePolicyTest, ARequestIsJudgedByItsOwnPage) {
  struct Case {
    const char* url;
    const char* first_party;
    ResourceType type;
    bool block;
  } cases[] = {
      // A new page is its own first party, whatever the tab showed before.
      {"https://shielded.example/doc-rule", "https://open.example/", ResourceType::kDocument, true},
      {"https://open.example/doc-rule", "https://shielded.example/", ResourceType::kDocument, false},
      {"https://open.example/doc-rule", "", ResourceType::kDocument, false},
      // What a page loads, frames included, is judged by the page it belongs to.
      {"https://ads.example/x.png", "https://open.example/a", ResourceType::kImage, false},
      {"https://ads.example/x.png", "https://shielded.example/", ResourceType::kImage, true},
      {"https://ads.example/frame", "https://www.open.example/", ResourceType::kSubFrame, false},
      {"https://ads.example/frame", "https://shielded.example/", ResourceType::kSubFrame, true},
      // A page rule does not reach what a page loads.
      {"https://shielded.example/doc-rule", "https://shielded.example/", ResourceType::kImage, false},
      // Nobody named: the request's own site decides.
      {"https://ads.example/x.png", "", ResourceType::kImage, true},
  };
  for (const Case& c : cases) {
    const RequestVerdict v = policy_->request({c.url, c.first_party, c.type});
    EXPECT_EQ(v.block, c.block) << c.url << " in " << c.first_party;
    EXPECT_EQ(v.add_gpc, !c.block) << c.url << " in " << c.first_party;
  }
}

// Each request is judged from the frame that made it, known by its origin:
// the frame's own rules and exceptions, and those of the frames around it,
// apply; the shields stay the page's.
TEST_F(PagePolicyTest, ARequestIsJudgedInItsFramesContext) {
  blocker::ListInput list{
      "||ads.example^\n/promo.png$domain=frame.example\n@@||frame.example/ok.html^$document\n"
      "@@||gb.example^$genericblock\n",
      0};
  blocker_->engine().install(blocker::Engine::build(std::span<const blocker::ListInput>(&list, 1)));
  struct Step {
    std::uint64_t tab;
    const char* url;
    const char* first_party;
    const char* initiator;
    ResourceType type;
    bool block;
  } steps[] = {
      {1, "https://top.example/", "", "", ResourceType::kDocument, false},
      {1, "https://ads.example/x.png", "https://top.example/", "https://top.example", ResourceType::kImage, true},
      {1, "https://frame.example/ok.html", "https://top.example/", "https://top.example", ResourceType::kSubFrame, false},
      // The excepted frame's own requests, and those of a frame inside it.
      {1, "https://ads.example/x.png", "https://top.example/", "https://frame.example", ResourceType::kImage, false},
      {1, "https://inner.example/f.html", "https://top.example/", "https://frame.example", ResourceType::kSubFrame, false},
      {1, "https://ads.example/x.png", "https://top.example/", "https://inner.example", ResourceType::kImage, false},
      // A rule for the frame's site does not reach the page.
      {1, "https://cdn.example/promo.png", "https://top.example/", "https://top.example", ResourceType::kImage, false},
      // A new page forgets the frames: the origin alone has no exception.
      {1, "https://top.example/next", "https://top.example/", "https://top.example", ResourceType::kDocument, false},
      {1, "https://ads.example/x.png", "https://top.example/next", "https://frame.example", ResourceType::kImage, true},
      // In another tab the same site's other frame gets its site's rule.
      {2, "https://top.example/", "", "", ResourceType::kDocument, false},
      {2, "https://frame.example/plain.html", "https://top.example/", "https://top.example", ResourceType::kSubFrame, false},
      {2, "https://cdn.example/promo.png", "https://top.example/", "https://frame.example", ResourceType::kImage, true},
      {2, "https://ads.example/x.png", "https://top.example/", "https://frame.example", ResourceType::kImage, true},
      // A frame lifting generic blocking keeps its site's rules only.
      {2, "https://gb.example/f.html", "https://top.example/", "https://top.example", ResourceType::kSubFrame, false},
      {2, "https://ads.example/x.png", "https://top.example/", "https://gb.example", ResourceType::kImage, false},
      // Shields: the page's site decides, for every frame in it.
      {3, "https://open.example/", "", "", ResourceType::kDocument, false},
      {3, "https://ads.example/f.html", "https://open.example/", "https://open.example", ResourceType::kSubFrame, false},
      {3, "https://ads.example/x.png", "https://open.example/", "https://ads.example", ResourceType::kImage, false},
      {4, "https://shielded.example/", "", "", ResourceType::kDocument, false},
      {4, "https://open.example/f.html", "https://shielded.example/", "https://shielded.example", ResourceType::kSubFrame, false},
      {4, "https://ads.example/x.png", "https://shielded.example/", "https://open.example", ResourceType::kImage, true},
  };
  for (const Step& s : steps) {
    WebRequest r{s.url, s.first_party, s.type};
    r.initiator = s.initiator;
    r.tab_id = s.tab;
    EXPECT_EQ(policy_->request(r).block, s.block) << "tab " << s.tab << ": " << s.url << " from " << s.initiator;
  }
  // The lookup for a frame's hiding sees the same exceptions.
  EXPECT_EQ(blocker_->frame_exceptions(2, "https://gb.example/f.html"), blocker::kExceptGenericblock);
  EXPECT_EQ(blocker_->frame_exceptions(2, "https://frame.example/plain.html"), 0);
  policy_->request({"https://frame.example/ok.html", "https://top.example/", ResourceType::kSubFrame, {},
                    "https://top.example", 1});
  policy_->request({"https://inner.example/f.html", "https://top.example/", ResourceType::kSubFrame, {},
                    "https://frame.example", 1});
  EXPECT_EQ(blocker_->frame_exceptions(1, "https://inner.example/f.html"), blocker::kExceptDocument);
}

// The tab's site scripts follow its navigations until the shell says its
// webview is closed; after that nothing reaches the webview, while the
// navigation rules still answer.
TEST_F(PagePolicyTest, NavigationsServeTheTabsWebviewUntilItCloses) {
  CountingWebview view;
  blocker_->on_content_webview(7, view, "https://start.example/");
  const int at_start = view.added;
  EXPECT_TRUE(policy_->navigation(7, "https://www.youtube.com/watch?v=1", false).proceed);
  EXPECT_EQ(view.added, at_start + 1) << "the video-ad script is registered for the tab";
  EXPECT_TRUE(policy_->navigation(7, "https://plain.example/", false).proceed);
  EXPECT_EQ(view.removed, 1) << "and removed when the tab leaves the site";

  policy_->webview_closed(7);
  const NavigationDecision d = policy_->navigation(7, "https://www.youtube.com/watch?v=2", false);
  EXPECT_TRUE(d.proceed);
  EXPECT_EQ(view.added, at_start + 1);
  EXPECT_EQ(view.removed, 1);
}

// The https upgrade remembers what it rewrote: only such an address goes to
// the not-secure page, and only for failures that may mean no https.
TEST_F(PagePolicyTest, AFailedUpgradeGoesToTheNotSecurePage) {
  const NavigationDecision d = policy_->navigation(3, "http://plain.example/a", false);
  EXPECT_FALSE(d.proceed);
  EXPECT_EQ(d.redirect, "https://plain.example/a");
  for (NavigationError e : {NavigationError::kCannotConnect, NavigationError::kCertInvalid,
                            NavigationError::kConnectionReset})
    EXPECT_EQ(policy_->navigation_failed(e, "https://plain.example/a"), not_secure_url("https://plain.example/a"));
  EXPECT_EQ(policy_->navigation_failed(NavigationError::kOther, "https://plain.example/a"), std::nullopt);
  EXPECT_EQ(policy_->navigation_failed(NavigationError::kCannotConnect, "https://typed.example/"), std::nullopt);
}

TEST_F(PagePolicyTest, PermissionsFollowTheSiteLists) {
  settings_->set_site_flag(SiteList::kAllowMedia, "meet.example", true);
  struct Case {
    const char* origin;
    PermissionKind kind;
    PermissionDecision want;
  } cases[] = {
      {"https://meet.example", PermissionKind::kCamera, PermissionDecision::kAllow},
      {"https://other.example", PermissionKind::kCamera, PermissionDecision::kDeny},
      {"https://meet.example", PermissionKind::kClipboardRead, PermissionDecision::kDeny},
      {"https://meet.example", PermissionKind::kUnknown, PermissionDecision::kUndecided},
  };
  for (const Case& c : cases)
    EXPECT_EQ(policy_->permission(c.origin, c.kind, ""), c.want) << c.origin << " " << static_cast<int>(c.kind);
}

// A list's permissions policy refuses what it names to everyone, without
// asking and over the user's own site lists: the page's for all its frames,
// a frame's for that frame.
TEST_F(PagePolicyTest, ListPermissionsPoliciesDenyWithoutAsking) {
  settings_->set_setting("deny_location", json::Json(false));
  for (const char* site : {"maps.example", "maps2.example"}) settings_->set_site_flag(SiteList::kAllowLocation, site, true);
  settings_->set_site_flag(SiteList::kAllowMedia, "meet.example", true);
  settings_->set_site_flag(SiteList::kShieldsOff, "shieldsoff.example", true);
  blocker::ListInput list{
      "||maps.example^$permissions=geolocation=()\n"
      "$permissions=display-capture=(),domain=cast.example|shieldsoff.example\n"
      "||meet.example^$permissions=camera=()|microphone=(self)\n"
      "||widget.example^$permissions=geolocation=()\n",
      0};
  blocker_->engine().install(blocker::Engine::build(std::span<const blocker::ListInput>(&list, 1)));
  using P = PermissionKind;
  using D = PermissionDecision;
  struct Case {
    const char* origin;
    const char* page;
    P kind;
    D want;
  } cases[] = {
      // Allowed by the site list, refused by the list's policy.
      {"https://maps.example", "https://maps.example/route", P::kGeolocation, D::kDeny},
      {"https://maps.example", "", P::kGeolocation, D::kDeny},
      // Asked about without a policy; refused with one, for the page and its frames.
      {"https://other.example", "https://other.example/", P::kScreenCapture, D::kUndecided},
      {"https://cast.example", "https://cast.example/", P::kScreenCapture, D::kDeny},
      {"https://player.net", "https://cast.example/", P::kScreenCapture, D::kDeny},
      // Shields off on the page: the lists say nothing there.
      {"https://shieldsoff.example", "https://shieldsoff.example/", P::kScreenCapture, D::kUndecided},
      // Only what the policy refuses to everyone: "(self)" is left to the site lists.
      {"https://meet.example", "https://meet.example/", P::kCamera, D::kDeny},
      {"https://meet.example", "https://meet.example/", P::kMicrophone, D::kAllow},
      // A frame's own policy holds for that frame, not for the page around it.
      {"https://widget.example", "https://maps2.example/", P::kGeolocation, D::kDeny},
      {"https://maps2.example", "https://maps2.example/", P::kGeolocation, D::kAllow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(policy_->permission(c.origin, c.kind, c.page), c.want) << c.origin << " in " << c.page << " kind "
                                                                     << static_cast<int>(c.kind);
}

}  // namespace
}  // namespace tovra
