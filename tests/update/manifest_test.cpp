#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/self_updater.h"
#include "update_fixture.h"

namespace tovra::update {
namespace {

using testing::sign_hex;
using testing::test_public_hex;

TEST(VersionRule, ComparesThreePiecesAgainstTheRunningVersion) {
  struct Case {
    const char* offered;
    bool newer;
  } cases[] = {
      {"0.7.8", true},        {"0.8", true},          {"1.0.0", true},    {"0.7.10", true},
      {"+0.+7.+8", true},     {"0.7.8.0", true},      {"0.7.7", false},   {"0.7", false},
      {"0.7.7.1", false},     {"0.7.8-beta", false},  {"0.6.99", false},  {"", false},
      {"0.7.", false},        {"0..8", false},        {"a.b.c", false},   {"0.7.99999999999999999999", false},
      {"00.07.08", true},     {"0.18446744073709551615.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.offered, "0.7.7"), c.newer) << c.offered;
  // The running version's pieces follow the same rule.
  EXPECT_TRUE(is_newer("0.0.1", "x.y.z"));
  EXPECT_FALSE(is_newer("0.0", "0.0"));
}

TEST(SignedMessage, IsTheLabelThenPlatformVersionSizeAndHashOnLines) {
  EXPECT_EQ(signed_message("linux-x86_64", "1.2.3", 123456, "ab"), "tovra-update-v2\nlinux-x86_64\n1.2.3\n123456\nab");
  EXPECT_EQ(signed_message("", "", 0, ""), "tovra-update-v2\n\n\n0\n");
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(kThisPlatform, "linux-x86_64");
#endif
  EXPECT_TRUE(platform_is_plain(kThisPlatform));
}

TEST(Signature, DecodesOnlyExactly128HexDigitsAfterTrimming) {
  const std::string good = sign_hex("1.0.0", 5, "aa");
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(decode_signature(good));
  EXPECT_TRUE(decode_signature(good + "\n"));
  EXPECT_TRUE(decode_signature(" \t" + good + "\r\n"));
  EXPECT_EQ(decode_signature(upper), decode_signature(good));
  EXPECT_FALSE(decode_signature(good.substr(0, 127)));
  EXPECT_FALSE(decode_signature(good + "0"));
  EXPECT_FALSE(decode_signature(good + "00"));
  EXPECT_FALSE(decode_signature(good.substr(0, 126) + "zz"));
  EXPECT_FALSE(decode_signature(good.substr(0, 64) + " " + good.substr(64, 63)));
  EXPECT_FALSE(decode_signature(""));
}

TEST(Signature, VerifiesOnlyTheSignedFactsUnderTheKey) {
  const std::string sha(64, 'a');
  const std::string sig = sign_hex("1.0.0", 200000, sha);
  const std::string key = test_public_hex();
  EXPECT_TRUE(verify_manifest(key, "1.0.0", 200000, sha, sig));
  EXPECT_TRUE(verify_manifest(key, "1.0.0", 200000, sha, sig + "\n"));
  EXPECT_FALSE(verify_manifest(key, "1.0.1", 200000, sha, sig));
  EXPECT_FALSE(verify_manifest(key, "1.0.0", 200001, sha, sig));
  EXPECT_FALSE(verify_manifest(key, "1.0.0", 200000, std::string(64, 'b'), sig));
  EXPECT_FALSE(verify_manifest(key, "1.0.0", 200000, sha, sig.substr(0, 127)));
  EXPECT_FALSE(verify_manifest(key, "1.0.0", 200000, sha, ""));
  // Signed for another platform: not for this build, whatever the manifest says.
  const std::string elsewhere = sign_hex("1.0.0", 200000, sha, "windows-x86_64");
  EXPECT_FALSE(verify_manifest(key, "1.0.0", 200000, sha, elsewhere));
  EXPECT_TRUE(verify_manifest(key, "windows-x86_64", "1.0.0", 200000, sha, elsewhere));
  EXPECT_FALSE(verify_manifest(key, "windows-x86_64", "1.0.0", 200000, sha, sig));
  // Another key, and keys that are not 32 bytes of hex.
  const std::string other = crypto::to_hex(release::generate_key_pair().public_key);
  EXPECT_FALSE(verify_manifest(other, "1.0.0", 200000, sha, sig));
  EXPECT_FALSE(verify_manifest(key.substr(2), "1.0.0", 200000, sha, sig));
  EXPECT_FALSE(verify_manifest("", "1.0.0", 200000, sha, sig));
}

TEST(Manifest, TakesEachMemberByTypeAndRefusesOnlyNonJson) {
  auto m = parse_manifest(
      R"({"version":"1.2.3","size":150000,"sha256":"ab","sig":"cd","notes":"n","platform":"linux-x86_64","x":[1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Manifest{"1.2.3", 150000, "ab", "cd", "n", "linux-x86_64"}));

  struct Case {
    const char* text;
    Manifest want;
  } typed[] = {
      {R"({"version":1,"size":"150000","sha256":null,"sig":[],"notes":{},"platform":7})", {}},
      {R"({"size":-5})", {}},
      {R"({"size":1.5})", {}},
      {R"({"size":1e3})", {}},
      {R"({"size":18446744073709551616})", {}},
      {R"([])", {}},
      {R"("text")", {}},
      {R"({"size":0})", {}},
  };
  for (const auto& c : typed) {
    auto got = parse_manifest(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  for (const char* bad : {"", "{", "not json", R"({"version":"1"} x)", R"({"version":"1","version":"2"})"})
    EXPECT_FALSE(parse_manifest(bad)) << bad;
}

TEST(Manifest, ReleaseToolOutputVerifiesAndQuotedSizeFailsTheSignature) {
  const std::string exe = testing::exe_bytes('x');
  auto m = parse_manifest(testing::manifest_for(exe, "2.0.0", "Fixes"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, exe.size());
  EXPECT_EQ(m->sha256, crypto::sha256_hex(exe));
  EXPECT_EQ(m->platform, kThisPlatform);
  EXPECT_TRUE(verify_manifest(test_public_hex(), m->version, m->size, m->sha256, m->sig));
  auto other = parse_manifest(testing::manifest_for(exe, "2.0.0", "", "linux-aarch64"));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->platform, "linux-aarch64");
  EXPECT_TRUE(
      verify_manifest(test_public_hex(), other->platform, other->version, other->size, other->sha256, other->sig));

  // The same facts with the size written as a string: it counts as 0.
  json::Json j = *json::parse(testing::manifest_for(exe, "2.0.0"));
  j["size"] = std::to_string(exe.size());
  auto quoted = parse_manifest(json::dump(j));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->size, 0u);
  EXPECT_FALSE(verify_manifest(test_public_hex(), quoted->version, quoted->size, quoted->sha256, quoted->sig));

  // The tool refuses what the browser would refuse.
  EXPECT_FALSE(release::signed_manifest("", "1.0.0", "", testing::test_key()));
  EXPECT_FALSE(release::signed_manifest(exe, "../1.0.0", "", testing::test_key()));
  for (const char* bad : {"", "Linux-x86_64", "linux x86_64", "linux/x86_64", "linux-x86_64\n"})
    EXPECT_FALSE(release::signed_manifest(exe, "1.0.0", "", testing::test_key(), bad)) << bad;
}

TEST(Pending, IsCompactInItsOrderAndReadsBack) {
  Manifest m{"1.2.3", 150000, std::string(64, 'f'), "ab", "notes are not kept", "linux-x86_64"};
  EXPECT_EQ(pending_json(m), R"({"platform":"linux-x86_64","sha256":")" + std::string(64, 'f') +
                                 R"(","sig":"ab","size":150000,"version":"1.2.3"})");
  auto back = parse_pending(pending_json(m));
  ASSERT_TRUE(back);
  m.notes.clear();
  EXPECT_EQ(*back, m);
  EXPECT_FALSE(parse_pending("{\"version\":"));
}

TEST(Plausibility, SizeAndVersionBounds) {
  EXPECT_FALSE(size_plausible(0));
  EXPECT_TRUE(size_plausible(1));
  EXPECT_TRUE(size_plausible(67108864));
  EXPECT_FALSE(size_plausible(67108865));
  for (const char* ok : {"1.2.3", "0.8", "1.0.0-beta+2", "10.20.30"}) EXPECT_TRUE(version_is_plain(ok)) << ok;
  for (const char* bad : {"", "../1.2.3", "1/2", ".1", "1 2", "1.2.3\n", "1\\2"}) EXPECT_FALSE(version_is_plain(bad)) << bad;
  EXPECT_FALSE(version_is_plain(std::string(65, '1')));
}

TEST(Environment, BaseNeedsADataDirectoryAndDelayDefaultsTo45) {
  auto env_of = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  EXPECT_EQ(update_base(env_of({})), kDefaultBase);
  EXPECT_EQ(update_base(env_of({{"TOVRA_UPDATE_BASE", "http://127.0.0.1:9/x//"}})), kDefaultBase);
  EXPECT_EQ(update_base(env_of({{"TOVRA_UPDATE_BASE", "http://127.0.0.1:9/x//"}, {"TOVRA_DATA", "/d"}})),
            "http://127.0.0.1:9/x");

  struct Case {
    std::optional<std::string> value;
    std::int64_t want;
  } delays[] = {{std::nullopt, 45}, {"", 45}, {"0", 0}, {"+7", 7}, {"12", 12}, {"-1", 45}, {"1.5", 45}, {"soon", 45}};
  for (const auto& c : delays) {
    std::map<std::string, std::string> vars;
    if (c.value) vars["TOVRA_UPDATE_DELAY"] = *c.value;
    EXPECT_EQ(first_check_delay_s(env_of(vars)), c.want) << c.value.value_or("<unset>");
  }
}

TEST(ReleaseKeyFile, RoundTripsAndRefusesDamage) {
  const release::KeyPair k = release::generate_key_pair();
  auto back = release::parse_key_file(release::key_file_text(k));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->public_key, k.public_key);
  EXPECT_EQ(back->secret, k.secret);
  std::string text = release::key_file_text(k);
  EXPECT_FALSE(release::parse_key_file("tovra-release-key 2\n" + text.substr(release::kKeyFileHeader.size())));
  // The last 32 bytes are the public half: another key's half does not pass.
  std::string spliced = text.substr(0, release::kKeyFileHeader.size() + 64) +
                        crypto::to_hex(release::generate_key_pair().public_key) + "\n";
  EXPECT_FALSE(release::parse_key_file(spliced));
  EXPECT_FALSE(release::parse_key_file(text.substr(0, text.size() - 3)));
}

}  // namespace
}  // namespace tovra::update
