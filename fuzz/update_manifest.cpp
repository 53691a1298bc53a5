// The update manifest as the server sends it: read, signature decoded and
// checked, version compared. Anyone between the browser and the server can
// send these bytes; only a verified manifest may get further.
#include <cstdint>
#include <string_view>

#include "update/manifest.h"

using namespace tovra::update;

// The throwaway key of the update tests; the corpus holds manifests it signed.
static constexpr std::string_view kKey = "d627cbeac2b9fa974554f318cc8aeda42a045a8779088d7651fb083b840d99ea";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = parse_manifest(text);
  if (!m) return 0;
  if (auto sig = decode_signature(m->sig); sig && sig->size() != 64) __builtin_trap();
  const bool ok = verify_manifest(kKey, m->version, m->size, m->sha256, m->sig);
  // A signature stands for exactly one set of facts.
  if (ok && verify_manifest(kKey, m->version + "0", m->size, m->sha256, m->sig)) __builtin_trap();
  if (ok && verify_manifest(kKey, m->version, m->size + 1, m->sha256, m->sig)) __builtin_trap();
  // The version order never says both ways.
  if (is_newer(m->version, m->notes) && is_newer(m->notes, m->version)) __builtin_trap();
  if (version_is_plain(m->version) && m->version.find('/') != std::string::npos) __builtin_trap();
  (void)size_plausible(m->size);
  return 0;
}
