// The readers of the sealed profile files (history, bookmarks, downloads,
// statistics, session): what they parse once the vault has opened a file.
// The first byte picks the reader; the rest is the file's plain content. A
// parsed file must write back to text that reads as the same records, or the
// next start would load something other than what was saved.
// With the high bit of the first byte set, the content is first written to a
// file and read through the vault (a file not in the sealed format reads as it
// stands, a damaged seal is refused), so the vault's own format checks run too.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/session.h"
#include "core/files.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "support/memory_protector.h"

using namespace tovra;

namespace {

template <typename Parse, typename Write>
void round_trip(std::string_view text, Parse parse, Write write) {
  auto first = parse(text);
  if (!first) return;
  auto second = parse(write(*first));
  if (!second || !(*second == *first)) __builtin_trap();
}

struct VaultDir {
  VaultDir() {
    std::error_code ec;
    std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : files::temp_dir();
    std::string tmpl = files::join(base, "tovra-fuzz-data-XXXXXX");
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    vault = std::make_unique<Vault>(dir, protector);
    if (!vault->has_key()) std::abort();
  }
  std::string dir;
  MemoryProtector protector;
  std::unique_ptr<Vault> vault;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (pick & 0x80) {
    static VaultDir v;
    const std::string path = files::join(v.dir, "file.json");
    if (!files::write(path, text).is_ok()) std::abort();
    auto read = v.vault->read_sealed(path);
    if (!read) return 0;
    text = std::move(*read);
  }
  switch (pick & 0x7f) {
    case 0: round_trip(text, parse_history, serialize_history); break;
    case 1: round_trip(text, parse_bookmarks, serialize_bookmarks); break;
    case 2: round_trip(text, parse_downloads, serialize_downloads); break;
    case 3: round_trip(text, parse_stats, serialize_stats); break;
    default: round_trip(text, parse_session, serialize_session); break;
  }
  return 0;
}
