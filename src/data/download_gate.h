#pragma once
// How many downloads a page may start on its own. A page gets one; each
// further one needs the user's hand in that tab since the last (a click or a
// key in it, or an address the user opened there), as other browsers do, so
// a page cannot fill the download folder behind the user's back.
#include <cstdint>
#include <unordered_set>

namespace tovra {

// Thread: one thread only (the GUI thread).
class DownloadGate {
 public:
  // The user clicked, pressed a key in, or opened an address in `tab`.
  void user_acted(std::uint64_t tab) { spent_.erase(tab); }
  // Whether `tab` may start a download now; a yes uses up its allowance.
  bool allow(std::uint64_t tab) { return spent_.insert(tab).second; }

 private:
  std::unordered_set<std::uint64_t> spent_;  // tabs whose allowance is used
};

}  // namespace tovra
