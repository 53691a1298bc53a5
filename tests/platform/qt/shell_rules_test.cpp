// The rules of the Qt shell that decide who a page is and what it may say.
#include <gtest/gtest.h>

#include "platform/qt/engine_url.h"
#include "platform/qt/key_filter.h"
#include "platform/qt/page_messages.h"
#include "platform/qt/scheme_handler.h"
#include "platform/qt/shell_context.h"
#include "platform/qt/engine_translation.h"

namespace tovra::qt {
namespace {

TEST(EngineUrl, TranslatesOnlyOurOriginBothWays) {
  struct Case {
    const char* program;
    const char* engine;
  } cases[] = {
      {"http://tovra.localhost/settings#shields", "tovra://tovra.localhost/settings#shields"},
      {"http://tovra.localhost/panel?k=menu&z=100", "tovra://tovra.localhost/panel?k=menu&z=100"},
      {"http://tovra.localhost", "tovra://tovra.localhost/"},
      {"http://tovra.localhost?x", "tovra://tovra.localhost/?x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_engine_url(c.program), c.engine) << c.program;
    EXPECT_TRUE(is_engine_internal(c.engine)) << c.engine;
  }
  EXPECT_EQ(to_program_url("tovra://tovra.localhost/settings#shields"), "http://tovra.localhost/settings#shields");
  EXPECT_EQ(to_program_url("TOVRA://tovra.localhost/newtab"), "http://tovra.localhost/newtab");
  // Look-alikes are web addresses and stay exactly as they are.
  for (const char* web : {"http://tovra.localhost.evil.example/", "http://tovra.localhostx/", "https://tovra.localhost/",
                          "http://127.0.0.1:8080/tovra.localhost", "view-source:http://tovra.localhost/"}) {
    EXPECT_EQ(to_engine_url(web), web);
    EXPECT_EQ(to_program_url(web), web);
  }
  EXPECT_FALSE(is_engine_internal("tovra://tovra.localhost.evil/"));
  EXPECT_FALSE(is_engine_internal("tovra://other/"));
  EXPECT_FALSE(is_engine_internal("http://tovra.localhost/"));
}

// The keypad's "+", "-" and digits act as the main row's (Ctrl with them
// zooms); without Ctrl they stay typing, as the table gives them no code.
TEST(KeyFilter, KeypadKeysReadAsTheMainRowsOnes) {
  struct Case {
    int qt_key;
    bool keypad;
    std::optional<std::uint32_t> vk;
  } cases[] = {
      {Qt::Key_Plus, true, vk::kOemPlus},   {Qt::Key_Minus, true, vk::kOemMinus},
      {Qt::Key_0, true, vk::k0},            {Qt::Key_7, true, vk::k0 + 7},
      {Qt::Key_Asterisk, true, std::nullopt}, {Qt::Key_Enter, true, std::nullopt},
      {Qt::Key_Insert, true, std::nullopt}, {Qt::Key_Equal, false, vk::kOemPlus},
      {Qt::Key_Underscore, false, vk::kOemMinus}, {Qt::Key_F5, false, vk::kF5},
  };
  for (const auto& c : cases) EXPECT_EQ(virtual_key_for(c.qt_key, c.keypad), c.vk) << c.qt_key;
  EXPECT_EQ(native_key_code(*virtual_key_for(Qt::Key_Plus, true), {true, false, false}), "zi");
  EXPECT_EQ(native_key_code(*virtual_key_for(Qt::Key_0, true), {true, false, false}), "z0");
  EXPECT_EQ(native_key_code(*virtual_key_for(Qt::Key_Plus, true), {}), std::nullopt) << "plain keypad types";
}

TEST(EngineUrl, LocalDocumentsIncludeWhatAFilePageMadeOfItself) {
  for (const char* local : {"file:///home/u/page.html", "FILE:///x", "blob:file:///6f1c-44", "Blob:FILE:///a",
                            "filesystem:file:///temporary/x", "blob:filesystem:file:///t/x"})
    EXPECT_TRUE(is_local_document(local)) << local;
  for (const char* other : {"https://a.example/file:///x", "blob:https://a.example/6f1c", "blob:null/6f1c",
                            "data:text/html,file:", "about:blank", "", "blob:", "tovra://tovra.localhost/"})
    EXPECT_FALSE(is_local_document(other)) << other;
}

TEST(PageMessages, OnlyOurPagesSpeakJsonAndWebPagesOnlyIconsAndKeys) {
  const std::string json = R"({"t":"open","v":"http://x/"})";
  struct Case {
    WebviewKind kind;
    bool ours;
    std::string text;
    std::optional<AppEvent::Kind> want;
  } cases[] = {
      {WebviewKind::kToolbar, true, json, AppEvent::Kind::kToolbarMessage},
      {WebviewKind::kSidePanel, true, json, AppEvent::Kind::kToolbarMessage},
      {WebviewKind::kToolbar, false, json, std::nullopt},
      {WebviewKind::kPopup, true, json, AppEvent::Kind::kPageMessage},
      {WebviewKind::kPopup, false, json, std::nullopt},
      {WebviewKind::kContent, true, json, AppEvent::Kind::kPageMessage},
      {WebviewKind::kContent, false, json, std::nullopt},
      {WebviewKind::kContent, false, "t", AppEvent::Kind::kKey},
      {WebviewKind::kContent, false, "x", std::nullopt},
      {WebviewKind::kContent, false, "dlp", std::nullopt},  // the program's own code, not a key
      {WebviewKind::kContent, false, "icon:https://site.example/i.png", AppEvent::Kind::kIconChanged},
      {WebviewKind::kContent, false, "icon:javascript:alert(1)", std::nullopt},
      {WebviewKind::kContent, false, "icon:https://a/" + std::string(2048, 'a'), std::nullopt},
      {WebviewKind::kPopup, false, "t", std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = event_for_message(c.kind, 7, c.ours, c.text, "http://tovra.localhost/settings");
    ASSERT_EQ(e.has_value(), c.want.has_value()) << c.text.substr(0, 40) << " ours=" << c.ours;
    if (!e) continue;
    EXPECT_EQ(e->kind(), *c.want);
  }
  auto tab = event_for_message(WebviewKind::kContent, 7, true, json, "http://tovra.localhost/library");
  ASSERT_TRUE(tab && tab->as<event::PageMessage>());
  EXPECT_EQ(tab->as<event::PageMessage>()->tab_id, 7u);
  EXPECT_EQ(tab->as<event::PageMessage>()->sender_url, "http://tovra.localhost/library");
  EXPECT_EQ(tab->as<event::PageMessage>()->json, json);
  auto popup = event_for_message(WebviewKind::kPopup, 0, true, json, "");
  ASSERT_TRUE(popup && popup->as<event::PageMessage>());
  EXPECT_EQ(popup->as<event::PageMessage>()->tab_id, 0u);
  auto icon = event_for_message(WebviewKind::kContent, 7, false, "icon:http://a/f.ico", "");
  ASSERT_TRUE(icon && icon->as<event::IconChanged>());
  EXPECT_EQ(icon->as<event::IconChanged>()->url, "http://a/f.ico");
}

TEST(SchemeHandler, AnswersOnlyTheProgramAndOurOwnPages) {
  EXPECT_TRUE(initiator_allowed(""));
  EXPECT_TRUE(initiator_allowed("tovra://tovra.localhost"));
  EXPECT_FALSE(initiator_allowed("null"));
  EXPECT_FALSE(initiator_allowed("http://127.0.0.1:8080"));
  EXPECT_FALSE(initiator_allowed("http://tovra.localhost"));
  EXPECT_FALSE(initiator_allowed("tovra://tovra.localhost.evil"));
}

// Our pages follow the theme setting; the engine's own scheme, fixed at start,
// is overridden only where the two differ.
TEST(ColorScheme, ThemeOverridesTheEngineOnlyWhereTheyDiffer) {
  const struct {
    const char* theme;
    bool system_dark;
    ColorScheme process;
    const char* mode;
  } cases[] = {
      {"dark", false, ColorScheme::kLight, "dark"}, {"dark", true, ColorScheme::kDark, ""},
      {"light", true, ColorScheme::kDark, "light"}, {"auto", true, ColorScheme::kDark, ""},
      {"auto", false, ColorScheme::kDark, "light"}, {"other", true, ColorScheme::kLight, "dark"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scheme_override_mode(color_scheme_for_theme(c.theme), c.process, c.system_dark).toStdString(), c.mode)
        << c.theme << " system_dark=" << c.system_dark;
}

TEST(EngineTranslation, NetworkErrorsTellApartOnlyWhatMayMeanNoHttps) {
  using E = NavigationError;
  const std::pair<int, E> cases[] = {
      {-200, E::kCertNameMismatch}, {-201, E::kCertExpired}, {-117, E::kClientCertRefused},
      {-206, E::kCertRevoked},      {-202, E::kCertInvalid}, {-207, E::kCertInvalid},
      {-299, E::kCertInvalid},      {-103, E::kConnectionAborted}, {-101, E::kConnectionReset},
      {-102, E::kCannotConnect},    {-104, E::kCannotConnect},
      {-105, E::kOther} /* name not resolved */, {-118, E::kOther} /* timed out */,
      {-107, E::kOther}, {-300, E::kOther}, {-3, E::kOther} /* aborted */, {0, E::kOther},
      {404, E::kOther} /* a server's own status */,
  };
  for (auto [net_error, want] : cases) EXPECT_EQ(navigation_error(net_error), want) << net_error;
}

TEST(EngineTranslation, ResourceTypesMapOntoWhatFiltersSee) {
  using Info = QWebEngineUrlRequestInfo;
  using R = ResourceType;
  const std::pair<Info::ResourceType, R> cases[] = {
      {Info::ResourceTypeMainFrame, R::kDocument},
      {Info::ResourceTypeNavigationPreloadMainFrame, R::kDocument},
      {Info::ResourceTypeSubFrame, R::kSubFrame},
      {Info::ResourceTypeNavigationPreloadSubFrame, R::kSubFrame},
      {Info::ResourceTypeStylesheet, R::kStylesheet},
      {Info::ResourceTypeScript, R::kScript},
      {Info::ResourceTypeImage, R::kImage},
      {Info::ResourceTypeFavicon, R::kImage},
      {Info::ResourceTypeFontResource, R::kFont},
      {Info::ResourceTypeMedia, R::kMedia},
      {Info::ResourceTypeXhr, R::kXhr},
      {Info::ResourceTypePing, R::kPing},
      {Info::ResourceTypeWebSocket, R::kWebsocket},
      {Info::ResourceTypeSubResource, R::kOther},
      {Info::ResourceTypeObject, R::kOther},
      {Info::ResourceTypeWorker, R::kOther},
      {Info::ResourceTypeServiceWorker, R::kOther},
      {Info::ResourceTypePrefetch, R::kOther},
      {Info::ResourceTypeUnknown, R::kOther},
  };
  for (auto [type, want] : cases) EXPECT_EQ(resource_type(type), want) << type;
}

TEST(EngineTranslation, FeaturesAskForEveryPermissionTheyNeed) {
  using P = PermissionKind;
  const std::pair<QWebEnginePage::Feature, std::vector<P>> cases[] = {
      {QWebEnginePage::Notifications, {P::kNotifications}},
      {QWebEnginePage::Geolocation, {P::kGeolocation}},
      {QWebEnginePage::MediaAudioCapture, {P::kMicrophone}},
      {QWebEnginePage::MediaVideoCapture, {P::kCamera}},
      {QWebEnginePage::MediaAudioVideoCapture, {P::kCamera, P::kMicrophone}},
      // The kinds the user is asked about; the screen's sound is part of sharing it.
      {QWebEnginePage::MouseLock, {P::kPointerLock}},
      {QWebEnginePage::DesktopVideoCapture, {P::kScreenCapture}},
      {QWebEnginePage::DesktopAudioVideoCapture, {P::kScreenCapture}},
  };
  for (const auto& [feature, want] : cases) EXPECT_EQ(permission_kinds(feature), want) << feature;
}

}  // namespace
}  // namespace tovra::qt
