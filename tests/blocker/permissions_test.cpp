#include "blocker/permissions.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace tovra::blocker {
namespace {

using D = PermissionDecision;
using P = PermissionKind;

TEST(Permissions, DecisionTable) {
  PublishedSettings s;
  s.replace_list(SiteList::kAllowMedia, {"meet.example", "github.io"});
  s.replace_list(SiteList::kAllowLocation, {"maps.example"});
  struct Case {
    bool deny_location;
    const char* uri;
    P kind;
    D expected;
  } cases[] = {
      {true, "https://meet.example/", P::kCamera, D::kAllow},
      {true, "https://www.meet.example:443/room", P::kMicrophone, D::kAllow},
      {true, "https://eu.meet.example/", P::kCamera, D::kAllow},
      {true, "HTTPS://WWW.Meet.Example:8/x", P::kCamera, D::kAllow},
      // The site is the host, not the user part that may look like one.
      {true, "https://meet.example@other.example/", P::kCamera, D::kDeny},
      {true, "https://other.example@meet.example/", P::kCamera, D::kAllow},
      {true, "https://other.example/", P::kCamera, D::kDeny},
      // A grant on a shared suffix stays with the site it was made on.
      {true, "https://github.io/", P::kCamera, D::kAllow},
      {true, "https://you.github.io/", P::kCamera, D::kDeny},
      {true, "https://maps.example/", P::kGeolocation, D::kDeny},
      {false, "https://maps.example/", P::kGeolocation, D::kAllow},
      {false, "https://other.example/", P::kGeolocation, D::kDeny},
      {true, "https://any.example/", P::kNotifications, D::kDeny},
      {false, "https://any.example/", P::kNotifications, D::kUndecided},
      {false, "https://meet.example/", P::kOtherSensors, D::kDeny},
      {false, "https://meet.example/", P::kClipboardRead, D::kDeny},
      {false, "https://meet.example/", P::kUnknown, D::kUndecided},
      // deny_location is about location and notifications only.
      {true, "https://game.example/", P::kPointerLock, D::kUndecided},
      {true, "https://meet.example/", P::kScreenCapture, D::kUndecided},
  };
  for (const Case& c : cases) {
    s.deny_location = c.deny_location;
    EXPECT_EQ(permission_decision(s, c.uri, c.kind), c.expected) << c.uri << " kind " << static_cast<int>(c.kind);
  }
  // Shields off grants nothing.
  s.replace_list(SiteList::kShieldsOff, {"other.example"});
  EXPECT_EQ(permission_decision(s, "https://other.example/", P::kCamera), D::kDeny);
}

}  // namespace
}  // namespace tovra::blocker
