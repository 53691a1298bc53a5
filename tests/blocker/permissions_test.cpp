#include "blocker/permissions.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace tovra::blocker {
namespace {

using D = PermissionDecision;

TEST(Permissions, DecisionTable) {
  PublishedSettings s;
  s.replace_list(SiteList::kAllowMedia, {"meet.example", "github.io"});
  s.replace_list(SiteList::kAllowLocation, {"maps.example"});
  struct Case {
    bool deny_location;
    const char* uri;
    int kind;
    D expected;
  } cases[] = {
      {true, "https://meet.example/", kPermissionCamera, D::kAllow},
      {true, "https://www.meet.example:443/room", kPermissionMicrophone, D::kAllow},
      {true, "https://eu.meet.example/", kPermissionCamera, D::kAllow},
      {true, "HTTPS://WWW.Meet.Example:8/x", kPermissionCamera, D::kAllow},
      // The site is the host, not the user part that may look like one.
      {true, "https://meet.example@other.example/", kPermissionCamera, D::kDeny},
      {true, "https://other.example@meet.example/", kPermissionCamera, D::kAllow},
      {true, "https://other.example/", kPermissionCamera, D::kDeny},
      // A grant on a shared suffix stays with the site it was made on.
      {true, "https://github.io/", kPermissionCamera, D::kAllow},
      {true, "https://you.github.io/", kPermissionCamera, D::kDeny},
      {true, "https://maps.example/", kPermissionGeolocation, D::kDeny},
      {false, "https://maps.example/", kPermissionGeolocation, D::kAllow},
      {false, "https://other.example/", kPermissionGeolocation, D::kDeny},
      {true, "https://any.example/", kPermissionNotifications, D::kDeny},
      {false, "https://any.example/", kPermissionNotifications, D::kUndecided},
      {false, "https://meet.example/", kPermissionOtherSensors, D::kDeny},
      {false, "https://meet.example/", kPermissionClipboardRead, D::kDeny},
      {false, "https://meet.example/", kPermissionUnknown, D::kUndecided},
      {false, "https://meet.example/", 9, D::kUndecided},
  };
  for (const Case& c : cases) {
    s.deny_location = c.deny_location;
    EXPECT_EQ(permission_decision(s, c.uri, c.kind), c.expected) << c.uri << " kind " << c.kind;
  }
  // Shields off grants nothing.
  s.replace_list(SiteList::kShieldsOff, {"other.example"});
  EXPECT_EQ(permission_decision(s, "https://other.example/", kPermissionCamera), D::kDeny);
}

}  // namespace
}  // namespace tovra::blocker
