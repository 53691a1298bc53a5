#include "blocker/engine/resources.h"

#include <algorithm>
#include <unordered_set>

#include "core/crypto.h"
#include "core/json_writer.h"
#include "core/json.h"

namespace tovra::blocker {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string function_name_of(std::string_view code) {
  std::size_t i = code.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos || code.substr(i, 9) != "function ") return {};
  i += 9;
  std::size_t paren = code.find('(', i);
  if (paren == std::string_view::npos) return {};
  std::string_view name = trim(code.substr(i, paren - i));
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$';
    if (!ok) return {};
  }
  return std::string(name);
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json_writer::append_string(out, text);
  return out;
}

std::vector<std::string> parse_scriptlet_args(std::string_view body) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = body.size();
  while (i <= n) {
    while (i < n && (body[i] == ' ' || body[i] == '\t')) ++i;
    std::string arg;
    if (i < n && (body[i] == '\'' || body[i] == '"' || body[i] == '`')) {
      // A quoted argument ends at its unescaped closing quote.
      char q = body[i];
      std::size_t j = i + 1;
      std::string quoted;
      bool closed = false;
      for (; j < n; ++j) {
        if (body[j] == '\\' && j + 1 < n && body[j + 1] == q) {
          quoted.push_back(q);
          ++j;
        } else if (body[j] == q) {
          closed = true;
          break;
        } else {
          quoted.push_back(body[j]);
        }
      }
      std::size_t after = j + 1;
      while (after < n && (body[after] == ' ' || body[after] == '\t')) ++after;
      if (closed && (after >= n || body[after] == ',')) {
        out.push_back(std::move(quoted));
        i = after + 1;
        continue;
      }
    }
    for (; i < n; ++i) {
      if (body[i] == '\\' && i + 1 < n && body[i + 1] == ',') {
        arg.push_back(',');
        ++i;
      } else if (body[i] == ',') {
        break;
      } else {
        arg.push_back(body[i]);
      }
    }
    out.emplace_back(trim(arg));
    ++i;
  }
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

std::optional<Resources> Resources::parse(std::string_view text) {
  std::optional<json::Json> doc = json::parse(text);
  if (!doc || !doc->is_array()) return std::nullopt;
  Resources r;
  for (const json::Json& item : *doc) {
    if (!item.is_object()) continue;
    std::optional<std::string> name = json::get_string(item, "name");
    std::optional<std::string> content = json::get_string(item, "content");
    if (!name || name->empty() || !content) continue;
    Resource res;
    res.name = *name;
    auto kind = item.find("kind");
    if (kind == item.end()) continue;
    if (kind->is_string() && *kind == "template") {
      res.is_template = true;
    } else if (kind->is_object()) {
      // A stand-in is served with this type: one that says nothing, or
      // could break the reply's header, leaves the entry out.
      std::optional<std::string> mime = json::get_string(*kind, "mime");
      if (!mime || mime->empty() || mime->size() > 127 ||
          std::any_of(mime->begin(), mime->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        continue;
      res.mime = *mime;
    } else {
      continue;
    }
    std::optional<std::string> decoded = crypto::from_base64(*content);
    if (!decoded) continue;
    res.content = std::move(*decoded);
    if (auto a = item.find("aliases"); a != item.end() && a->is_array()) {
      for (const auto& s : *a) {
        if (s.is_string()) res.aliases.push_back(s.get<std::string>());
      }
    }
    if (auto d = item.find("dependencies"); d != item.end() && d->is_array()) {
      for (const auto& s : *d) {
        if (s.is_string()) res.dependencies.push_back(s.get<std::string>());
      }
    }
    if (std::optional<std::int64_t> p = json::get_int(item, "permission"); p && *p >= 0 && *p < 256) {
      res.permission = static_cast<std::uint8_t>(*p);
    }
    // Trusted scriptlets run arbitrary page changes: only trusted lists may use them.
    if (res.name.rfind("trusted-", 0) == 0) res.permission |= 1;
    res.function_name = function_name_of(res.content);
    std::uint32_t idx = static_cast<std::uint32_t>(r.items_.size());
    r.by_name_.try_emplace(res.name, idx);
    for (const std::string& a : res.aliases) r.by_name_.try_emplace(a, idx);
    r.items_.push_back(std::move(res));
  }
  return r;
}

const Resource* Resources::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &items_[it->second];
}

const Resource* Resources::find_scriptlet(std::string_view name) const {
  const Resource* r = find(name);
  if (!r && (name.size() < 3 || name.substr(name.size() - 3) != ".js")) {
    r = find(std::string(name) + ".js");
  }
  if (!r) return nullptr;
  bool js = r->is_template || r->mime == "application/javascript" || r->mime == "text/javascript";
  return js ? r : nullptr;
}

std::size_t Resources::memory_bytes() const {
  std::size_t n = sizeof(*this) + items_.capacity() * sizeof(Resource);
  for (const Resource& r : items_) {
    n += r.name.capacity() + r.content.capacity() + r.mime.capacity() + r.function_name.capacity();
    for (const auto& a : r.aliases) n += a.capacity() + sizeof(a);
    for (const auto& d : r.dependencies) n += d.capacity() + sizeof(d);
  }
  return n + by_name_.size() * 64;
}

std::string Resources::canonical_key(std::string_view body) const {
  std::vector<std::string> args = parse_scriptlet_args(body);
  if (args.empty()) return {};
  const Resource* r = find_scriptlet(args[0]);
  std::string key = r ? r->name : args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    key.push_back('\x1f');
    key += args[i];
  }
  return key;
}

std::string Resources::scriptlet_script(std::span<const ScriptletCall> calls,
                                        std::span<const std::string_view> exceptions) const {
  std::unordered_set<std::string> excepted;
  for (std::string_view e : exceptions) {
    if (trim(e).empty()) return {};
    excepted.insert(canonical_key(e));
  }
  std::string code, invocations;
  std::unordered_set<const Resource*> included;
  std::unordered_set<std::string> done_calls;
  // Dependencies first, each once; a cycle stops at the first repeat.
  auto include = [&](auto& self, const Resource* r) -> void {
    if (!r || !included.insert(r).second) return;
    for (const std::string& d : r->dependencies) self(self, find(d));
    if (!r->is_template && !r->function_name.empty()) {
      code += r->content;
      code += '\n';
    }
  };
  for (const ScriptletCall& c : calls) {
    std::string key = canonical_key(c.body);
    if (key.empty() || excepted.count(key) || !done_calls.insert(key).second) continue;
    std::vector<std::string> args = parse_scriptlet_args(c.body);
    const Resource* r = find_scriptlet(args[0]);
    if (!r || (r->permission & ~c.permission) != 0) continue;
    include(include, r);
    invocations += "try {\n";
    if (r->is_template || r->function_name.empty()) {
      // Placeholders {{1}}..{{n}} take the arguments as string-literal text.
      std::string body = r->content;
      for (std::size_t i = 1; i < args.size(); ++i) {
        std::string lit = json_string_literal(args[i]);
        std::string inner;
        for (char ch : lit.substr(1, lit.size() - 2)) {
          if (ch == '\'') inner += "\\u0027";
          else inner.push_back(ch);
        }
        std::string ph = "{{" + std::to_string(i) + "}}";
        for (std::size_t p = body.find(ph); p != std::string::npos; p = body.find(ph, p + inner.size())) {
          body.replace(p, ph.size(), inner);
        }
      }
      invocations += body;
    } else {
      invocations += r->function_name;
      invocations += '(';
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1) invocations += ", ";
        invocations += json_string_literal(args[i]);
      }
      invocations += ");";
    }
    invocations += "\n} catch (e) {}\n";
  }
  if (invocations.empty()) return {};
  return "(function() {\nconst scriptletGlobals = {};\n" + code + invocations +
         "})();\n";
}

}  // namespace tovra::blocker
