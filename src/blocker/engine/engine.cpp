#include "blocker/engine/engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "blocker/engine/engine_internal.h"
#include "blocker/engine/psl.h"
#include "blocker/engine/resources.h"

namespace tovra::blocker {

Engine::Storage::~Storage() {
  if (map) ::munmap(map, map_size);
}

Engine::Engine() : storage_(std::make_unique<Storage>()), view_(std::make_unique<EngineView>()) {}

Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::build(std::span<const ListInput> lists, BuildStats* stats) {
  BuildStats local;
  std::unique_ptr<Engine> e(new Engine());
  e->storage_->words = build_image(lists, stats ? *stats : local);
  e->storage_->data = reinterpret_cast<const char*>(e->storage_->words.data());
  e->storage_->size = e->storage_->words.size() * 8;
  // Cannot fail for an image just written; if it did, the build has a fault.
  if (Status s = e->attach(); !s.is_ok()) {
    trace_status("engine build", s);
    return nullptr;
  }
  return e;
}

Result<std::unique_ptr<Engine>> Engine::deserialize(std::string_view bytes) {
  std::unique_ptr<Engine> e(new Engine());
  // Copied into words so the views are aligned; attach checks the size.
  e->storage_->words.resize((bytes.size() + 7) / 8);
  if (!bytes.empty()) std::memcpy(e->storage_->words.data(), bytes.data(), bytes.size());
  e->storage_->data = reinterpret_cast<const char*>(e->storage_->words.data());
  e->storage_->size = bytes.size();
  if (Status s = e->attach(); !s.is_ok()) return s;
  return e;
}

Result<std::unique_ptr<Engine>> Engine::load_file(const std::string& path) {
  auto fail = [&](std::string_view what, int err) {
    std::string msg = std::string(what) + " " + path + ": " + std::strerror(err);
    return err == ENOENT ? Status::not_found(msg) : Status::io_error(msg);
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail("cannot read", err ? err : EINVAL);
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<Engine> e(new Engine());
  if (size >= sizeof(Header)) {
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    const int err = errno;
    ::close(fd);
    if (map == MAP_FAILED) return fail("cannot map", err);
    e->storage_->map = map;
    e->storage_->map_size = size;
    e->storage_->data = static_cast<const char*>(map);
  } else {
    ::close(fd);  // too short to map usefully: attach says so
  }
  e->storage_->size = size;
  if (Status s = e->attach(); !s.is_ok()) return Status::corruption(path + ": " + s.message());
  return e;
}

std::string_view Engine::serialized() const { return {storage_->data, storage_->size}; }

const Resource* Engine::resource(std::string_view name) const {
  return resources_ ? resources_->find(name) : nullptr;
}

void Engine::use_resources(std::shared_ptr<const Resources> resources) {
  resources_ = std::move(resources);
  missing_scriptlets_.clear();
  if (!resources_) return;
  // Once here rather than per page: a rule whose code is missing would
  // otherwise go silently unapplied on every page it names. Rules share a
  // few hundred names, each looked up once.
  std::unordered_map<std::string_view, bool> known;
  for (const ScriptletRef& r : view_->scriptlets) {
    std::string_view name = view_->pool.substr(r.off, r.len);
    name = name.substr(0, name.find(','));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front()) {
      name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) continue;
    auto [it, inserted] = known.try_emplace(name, false);
    if (!inserted) continue;
    it->second = resources_->has_scriptlet(name);
    if (!it->second) missing_scriptlets_.emplace_back(name);
  }
  std::sort(missing_scriptlets_.begin(), missing_scriptlets_.end());
  missing_scriptlets_.erase(std::unique(missing_scriptlets_.begin(), missing_scriptlets_.end()),
                            missing_scriptlets_.end());
}

std::size_t Engine::memory_bytes() const {
  std::size_t n = storage_->size + host_bits_.capacity() * 8;
  for (const auto& bits : key_bits_) n += bits.capacity() * 8;
  if (resources_) n += resources_->memory_bytes();
  return n;
}

std::optional<RequestType> request_type_from_name(std::string_view n) {
  struct Name {
    std::string_view name;
    RequestType type;
  };
  static constexpr Name kNames[] = {
      {"other", RequestType::kOther},          {"script", RequestType::kScript},
      {"image", RequestType::kImage},          {"img", RequestType::kImage},
      {"imageset", RequestType::kImage},       {"stylesheet", RequestType::kStylesheet},
      {"css", RequestType::kStylesheet},       {"object", RequestType::kObject},
      {"subdocument", RequestType::kSubdocument}, {"sub_frame", RequestType::kSubdocument},
      {"frame", RequestType::kSubdocument},    {"xmlhttprequest", RequestType::kXmlHttpRequest},
      {"xhr", RequestType::kXmlHttpRequest},   {"fetch", RequestType::kXmlHttpRequest},
      {"websocket", RequestType::kWebsocket},  {"ping", RequestType::kPing},
      {"beacon", RequestType::kPing},          {"font", RequestType::kFont},
      {"media", RequestType::kMedia},          {"document", RequestType::kDocument},
      {"main_frame", RequestType::kDocument},  {"doc", RequestType::kDocument},
  };
  for (const Name& x : kNames) {
    if (x.name == n) return x.type;
  }
  return std::nullopt;
}

}  // namespace tovra::blocker
