// A matcher's life: binding to an engine and the working memory it keeps.
#include <algorithm>
#include <iterator>

#include "blocker/engine/engine_internal.h"

namespace tovra::blocker {

EngineMatcher::State::State() {
  url.reserve(4096);
  probes.resize(4096);
  token_bits.resize(80);
  hits.reserve(1024);
  lists.reserve(1024);
  cands.reserve(1024);
  for (Source& src : sources) {
    src.address.reserve(512);
    src.host.reserve(256);
  }
}

void EngineMatcher::State::reset(std::size_t regex_count) {
  // Page bits and the current source came from the old engine's rules; the
  // registrable-domain cache from its suffix list.
  for (Source& src : sources) src.valid = false;
  source = nullptr;
  next_source = 0;
  std::fill(std::begin(reg_cache), std::end(reg_cache), RegEntry{});
  regex.clear();
  regex.resize(regex_count);
  param_regex.clear();
}

std::size_t EngineMatcher::State::memory_bytes() const {
  std::size_t n = sizeof(State) + url.capacity() + (probes.capacity() + hits.capacity()) * sizeof(Probe) +
                  token_bits.capacity() * 8 + lists.capacity() * sizeof(ListRef) + cands.capacity() * sizeof(Cand) +
                  (regex.capacity() + param_regex.capacity()) * sizeof(LazyRegex) +
                  param_hits.capacity() * sizeof(std::uint32_t);
  for (const Source& src : sources) n += src.address.capacity() + src.host.capacity();
  for (const LazyRegex& r : regex) n += r.memory_bytes();
  for (const LazyRegex& r : param_regex) n += r.memory_bytes();
  return n;
}

EngineMatcher::EngineMatcher(std::shared_ptr<const Engine> engine) : state_(std::make_unique<State>()) {
  bind(std::move(engine));
}

EngineMatcher::~EngineMatcher() = default;
EngineMatcher::EngineMatcher(EngineMatcher&&) noexcept = default;
EngineMatcher& EngineMatcher::operator=(EngineMatcher&&) noexcept = default;

void EngineMatcher::bind(std::shared_ptr<const Engine> engine) {
  state_->reset(engine->view_->regex_count);
  engine_ = std::move(engine);
}

std::size_t EngineMatcher::memory_bytes() const { return state_->memory_bytes(); }

}  // namespace tovra::blocker
