#pragma once
// What the content script of a frame may ask the program, and the answer:
// the frame's own hiding and scriptlets when it starts, and generic hiding
// for the class and id names it shows. The asker is a script of ours, but
// the frame it runs in is a stranger's, so every question is read as
// untrusted: bounded, web frames only, never about our own pages, and the
// answer is made of public filter data alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocker/engine_slot.h"

namespace tovra {
class PublishedSettings;
}

namespace tovra::blocker {

struct FrameAsk {
  // kRefused: whether the lists refuse `resource` for an image or a frame
  // of this frame (asked when one fails to show, to take its box away).
  enum class Kind { kFrame, kNames, kRefused };
  Kind kind = Kind::kFrame;
  // The frame's document; for a frame without an address of its own, the
  // parent's it inherited its origin from.
  std::string frame_url;
  // The origin of the frame's top-level page, whose shields decide.
  std::string top_origin;
  // kNames: ".class" and "#id" as the frame's elements carry them.
  std::vector<std::string> names;
  // kRefused: the element's web address, and whether it is a frame.
  std::string resource;
  bool resource_is_frame = false;
};

inline constexpr std::size_t kMaxAskBytes = 16384;
inline constexpr std::size_t kMaxAskNames = 400;
inline constexpr std::size_t kMaxNameBytes = 128;

// Reads the query of a request ("k=f|n&u=...&t=...&n=.a+%23b"). `origin` is
// the requesting document's origin as the engine reports it ("https://host"
// with a port when not the default); the frame address must lie in it, so a
// frame can only ask about itself. Nothing for anything out of bounds.
std::optional<FrameAsk> read_frame_ask(std::string_view query, std::string_view origin);

// The content script put into every frame of a web page, asking at `base`
// (an address of the channel's scheme) with `key` in its X-Tovra-Key header.
std::string content_script(std::string_view key, std::string_view base);

// The JSON answer: {"hide":[selectors],"script":text,"extra":null} for a
// frame, {"hide":[selectors]} for names, {"refused":true|false} for a
// resource (judged from the frame; the exceptions of the frames between it
// and the top page are not known here, the top page's by its origin). Empty lists and text when blocking
// is off, the top page's site is shielded off, or there is no engine.
// "extra" stays for per-host data of later rule kinds.
std::string frame_reply(const PublishedSettings& settings, EngineSlot& engine, const FrameAsk& ask);

}  // namespace tovra::blocker
