// tovra-release keygen <key-file>
//   Makes a new signing key pair: writes the private key to <key-file>
//   (mode 0600, never over an existing file) and prints the public key as the
//   64 hex digits to build into the browser (src/update/release_key.h).
// tovra-release sign <exe> <version> <notes> <key-file> [<out>]
//   Writes latest.json (default: ./latest.json) for the executable, signed
//   with the key, and checks it the way the browser will.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

int sign(const std::string& exe, const std::string& version, const std::string& notes, const std::string& key_path,
         const std::string& out) {
  auto key_text = files::read(key_path);
  if (!key_text) return fail(key_path + ": " + key_text.status().to_string());
  auto key = release::parse_key_file(*key_text);
  if (!key) return fail(key_path + ": " + key.status().to_string());
  auto bytes = files::read(exe);
  if (!bytes) return fail(exe + ": " + bytes.status().to_string());
  auto manifest = release::signed_manifest(*bytes, version, notes, *key);
  if (!manifest) return fail(manifest.status().to_string());
  auto m = update::parse_manifest(*manifest);
  const std::string pub = crypto::to_hex(key->public_key);
  if (!m || !update::verify_manifest(pub, m->version, m->size, m->sha256, m->sig))
    return fail("the signed manifest does not verify");
  if (Status s = files::write_atomic(out, *manifest); !s.is_ok()) return fail(out + ": " + s.to_string());
  std::printf("%s: %s %llu bytes sha256 %s\n", out.c_str(), m->version.c_str(),
              static_cast<unsigned long long>(m->size), m->sha256.c_str());
  if (pub != update::kReleasePublicKey)
    std::fprintf(stderr, "tovra-release: note: this key is not the one built into the browser\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "keygen" && argc == 3) return keygen(argv[2]);
  if (cmd == "sign" && (argc == 6 || argc == 7)) return sign(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : "latest.json");
  std::fprintf(stderr,
               "usage: tovra-release keygen <key-file>\n"
               "       tovra-release sign <exe> <version> <notes> <key-file> [<out>]\n");
  return 2;
}
