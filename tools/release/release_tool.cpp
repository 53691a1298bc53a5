// tovra-release keygen <key-file>
//   Makes a new signing key pair: writes the private key to <key-file>
//   (mode 0600, never over an existing file) and prints the public key as the
//   64 hex digits to build into the browser (src/update/release_key.h).
// tovra-release sign [--platform <os-arch>] <exe> <version> <notes> <key-file> [<out>]
//   Writes latest.json (default: ./latest.json) for the executable, signed
//   with the key for the platform (default: the one this tool was built
//   for, e.g. linux-x86_64; browsers of any other refuse it), and checks it
//   the way the browser will.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "core/files.h"
#include "release.h"
#include "update/manifest.h"
#include "update/release_key.h"

namespace {

using namespace tovra;

int fail(const std::string& what) {
  std::fprintf(stderr, "tovra-release: %s\n", what.c_str());
  return 1;
}

int keygen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + path + " (it must not exist yet)");
  const release::KeyPair k = release::generate_key_pair();
  const std::string text = release::key_file_text(k);
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return fail("could not write " + path);
  std::printf("%s\n", crypto::to_hex(k.public_key).c_str());
  return 0;
}

int sign(const std::string& platform, const std::string& exe, const std::string& version, const std::string& notes,
         const std::string& key_path, const std::string& out) {
  auto key_text = files::read(key_path);
  if (!key_text) return fail(key_path + ": " + key_text.status().to_string());
  auto key = release::parse_key_file(*key_text);
  if (!key) return fail(key_path + ": " + key.status().to_string());
  auto bytes = files::read(exe);
  if (!bytes) return fail(exe + ": " + bytes.status().to_string());
  auto manifest = release::signed_manifest(*bytes, version, notes, *key, platform);
  if (!manifest) return fail(manifest.status().to_string());
  auto m = update::parse_manifest(*manifest);
  const std::string pub = crypto::to_hex(key->public_key);
  if (!m || m->platform != platform ||
      !update::verify_manifest(pub, m->platform, m->version, m->size, m->sha256, m->sig))
    return fail("the signed manifest does not verify");
  if (Status s = files::write_atomic(out, *manifest); !s.is_ok()) return fail(out + ": " + s.to_string());
  std::printf("%s: %s for %s, %llu bytes sha256 %s\n", out.c_str(), m->version.c_str(), m->platform.c_str(),
              static_cast<unsigned long long>(m->size), m->sha256.c_str());
  if (pub != update::kReleasePublicKey)
    std::fprintf(stderr, "tovra-release: note: this key is not the one built into the browser\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string cmd = a.empty() ? "" : a[0];
  if (cmd == "keygen" && a.size() == 2) return keygen(a[1]);
  if (cmd == "sign") {
    std::string platform(update::kThisPlatform);
    std::size_t i = 1;
    if (a.size() > 2 && a[1] == "--platform") {
      platform = a[2];
      i = 3;
    }
    const std::size_t n = a.size() - i;
    if (n == 4 || n == 5)
      return sign(platform, a[i], a[i + 1], a[i + 2], a[i + 3], n == 5 ? a[i + 4] : "latest.json");
  }
  std::fprintf(stderr,
               "usage: tovra-release keygen <key-file>\n"
               "       tovra-release sign [--platform <os-arch>] <exe> <version> <notes> <key-file> [<out>]\n"
               "       (the platform defaults to %s)\n",
               std::string(update::kThisPlatform).c_str());
  return 2;
}
