#include "blocker/frame_context.h"

#include <algorithm>

#include "core/url.h"

namespace tovra::blocker {

std::string origin_of(std::string_view url) {
  const UrlParts p = parse_url(url);
  if (!p.has_host()) return {};
  std::string out(p.scheme);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // An initiator never spells out its scheme's own port; an address may.
  const bool default_port = (out == "http" && p.port == "80") || (out == "https" && p.port == "443");
  out += "://";
  out += p.lower_host();
  if (!p.port.empty() && !default_port) {
    out += ':';
    out += p.port;
  }
  return out;
}

void FrameTable::page_started(std::string_view page) {
  page_.assign(page);
  frames_.clear();
}

const FrameTable::Frame* FrameTable::find(std::uint64_t id) const {
  for (const Frame& f : frames_) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

std::uint8_t FrameTable::around(std::uint64_t id, std::string_view page, const PageBitsOf& bits) const {
  std::uint8_t out = page.empty() ? 0 : bits(page);
  const Frame* f = find(id);
  for (int depth = 0; f && f->parent != kPage && depth < kMaxDepth; ++depth) {
    f = find(f->parent);
    if (f) out |= bits(f->address);
  }
  return out;
}

FrameSource FrameTable::source_for(std::string_view initiator, std::string_view page, const PageBitsOf& bits) const {
  const std::string& origin = initiator_origin_.of(initiator);
  if (origin.empty()) return {};
  if (page.empty()) page = page_;
  const bool page_is_candidate = page_origin_.of(page) == origin;
  const Frame* only = nullptr;
  bool several = false;
  for (const Frame& f : frames_) {
    if (f.origin != origin) continue;
    if ((only && only->address != f.address) || (page_is_candidate && f.address != page)) several = true;
    only = &f;
  }
  if (!only) {
    if (page_is_candidate) return {};
    return {origin + "/", page.empty() ? std::uint8_t{0} : bits(page)};
  }
  if (!several) return {only->address, around(only->id, page, bits)};
  // What every candidate has: its own exceptions and those around it.
  std::uint8_t common = page_is_candidate ? bits(page) : 0xff;
  for (const Frame& f : frames_) {
    if (f.origin == origin) common &= static_cast<std::uint8_t>(bits(f.address) | around(f.id, page, bits));
  }
  return {origin + "/", common};
}

void FrameTable::frame_navigated(std::string_view url, std::string_view initiator, std::string_view page) {
  const std::string origin = origin_of(url);
  if (origin.empty()) return;
  if (page.empty()) page = page_;
  // The loader is the parent when its origin names one document.
  std::uint64_t parent = kPage;
  const std::string& from = initiator_origin_.of(initiator);
  if (!from.empty() && page_origin_.of(page) != from) {
    const Frame* only = nullptr;
    bool several = false;
    for (const Frame& f : frames_) {
      if (f.origin != from) continue;
      several = several || (only && only->address != f.address);
      only = &f;
    }
    if (only && !several) parent = only->id;
  }
  auto same = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) { return f.address == url; });
  if (same != frames_.end()) {
    // Loaded again from somewhere else: which parent holds is not known.
    if (same->parent != parent) same->parent = kPage;
    return;
  }
  if (frames_.size() == kMaxFrames) frames_.pop_front();
  frames_.push_back({std::string(url), origin, next_id_++, parent});
}

std::uint8_t FrameTable::exceptions_of(std::string_view address, const PageBitsOf& bits) const {
  if (address.empty()) return 0;
  std::uint8_t out = bits(address);
  if (address == page_) return out;
  const auto it = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) { return f.address == address; });
  if (it == frames_.end()) return static_cast<std::uint8_t>(out | (page_.empty() ? 0 : bits(page_)));
  return static_cast<std::uint8_t>(out | around(it->id, page_, bits));
}

}  // namespace tovra::blocker
