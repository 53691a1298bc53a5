#pragma once
// Which document in a tab made a request. The engine names a request's frame
// only by its origin (the initiator); the frame's full address is in the
// request that loaded the frame, so each tab keeps the addresses of the
// frames it has loaded since its page began, and the documents each one sits
// in, to judge a request from its own frame and lend it the page-level
// exceptions ($document, $elemhide, $generichide, $genericblock) of the
// frames around it.
//
// How a request's frame is chosen from its origin: the tab's page and the
// frames loaded from that origin are the candidates.
// - None (an origin no frame was seen loading from): the origin alone
//   ("scheme://host/"), so $domain= and party hold, and only exceptions for
//   the whole origin apply; the page around it still lends its exceptions.
// - One address: that frame, with the exceptions of every frame it sits in
//   and of the page.
// - Several addresses (two frames of one site, or a frame of the page's own
//   site): the origin alone again, lent only the exceptions that every
//   candidate has, its own or from around it. A request is never let through
//   on the strength of a frame that may not be the one that made it.
// A frame whose parent could not be told (its loader's origin named several
// documents) sits in the page directly.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace tovra::blocker {

// "scheme://host[:port]" of an address, lower-cased; "" when it has no host
// (about:blank, data:, an opaque "null" origin).
std::string origin_of(std::string_view url);

// The PageException bits (blocker/engine/engine.h) the lists give one
// document address itself.
using PageBitsOf = std::function<std::uint8_t(std::string_view address)>;

// What a request is judged from.
struct FrameSource {
  std::string address;        // "" : the tab's page itself
  std::uint8_t enclosing = 0;  // PageException bits of the documents around it
};

// One tab's frames. Loop thread.
class FrameTable {
 public:
  // Enough for pages full of ad slots; past it the oldest frame is
  // forgotten, and requests from its origin fall back to the origin alone.
  static constexpr std::size_t kMaxFrames = 32;

  // The tab's page is replaced by the one at `page`: its frames are gone.
  void page_started(std::string_view page);
  // A frame's navigation request to `url`, made by a document of origin
  // `initiator` in the page `page` (the tab's top document).
  void frame_navigated(std::string_view url, std::string_view initiator, std::string_view page);

  // The source of a request made by a document of origin `initiator` in
  // `page`; an empty or opaque initiator is the page itself.
  FrameSource source_for(std::string_view initiator, std::string_view page, const PageBitsOf& bits) const;

  // The PageException bits of the frame at `address` in this tab: its own,
  // those of the frames it sits in and the page's. A frame not in the table
  // has its own and the page's.
  std::uint8_t exceptions_of(std::string_view address, const PageBitsOf& bits) const;

  std::size_t size() const { return frames_.size(); }

 private:
  static constexpr std::uint64_t kPage = 0;  // the id of the tab's page as a parent
  static constexpr int kMaxDepth = 16;       // parents followed; ends a loop of re-loaded frames
  struct Frame {
    std::string address, origin;
    std::uint64_t id = 0, parent = kPage;
  };
  const Frame* find(std::uint64_t id) const;
  // Bits of the documents around frame `id` (the page's included).
  std::uint8_t around(std::uint64_t id, std::string_view page, const PageBitsOf& bits) const;

  // Every request asks for its initiator's and its page's origins, which
  // are nearly always the ones the last request had: kept, not re-parsed.
  class OriginMemo {
   public:
    const std::string& of(std::string_view url) {
      if (url != url_ || !filled_) {
        url_.assign(url);
        origin_ = origin_of(url);
        filled_ = true;
      }
      return origin_;
    }

   private:
    std::string url_, origin_;
    bool filled_ = false;
  };
  std::string page_;
  std::deque<Frame> frames_;  // oldest first
  mutable OriginMemo initiator_origin_, page_origin_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tovra::blocker
