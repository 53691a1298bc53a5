#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/services.h"
#include "api/shared_state.h"
#include "core/json.h"
#include "data/bookmark_import.h"

namespace tovra {

class DataStore;
class SettingsStore;
struct Settings;

// The HTML documents the server hands out, as constants held by the program.
struct PageDocuments {
  std::string_view settings;
  std::string_view panel;
  std::string_view library;
  std::string_view new_tab;
  std::string_view not_secure;
};

// The documents compiled into this build (placeholders while the interface
// pages are absent from it).
PageDocuments builtin_documents();

// What this build can do, as the pages are told.
struct ServiceAvailability {
  bool governor = false, monitor = false, updater = false, install = false, default_browser = false,
       wipe = false, import = false, extensions = false;
};

// Everything a response is built from. Long-lived: made once by the program
// object and shared by every webview's scheme handler.
struct PageServerInputs {
  SettingsStore& settings;
  DataStore& data;
  const LoopCounters& counters;
  const ResourceFigures& usage;
  const Updater& updater;
  const SystemIntegration& system;
  const BookmarkImporter& importer;
  ServiceAvailability services;
  std::string version{};
  std::string data_dir{};
  PageDocuments documents = builtin_documents();
  // Total physical memory in MB, 0 when unknown, read once at start-up.
  std::uint64_t ram_total_mb = 0;
};

struct PageRequest {
  std::string uri;  // a full URL or a path; query and fragment are ignored
};

inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
inline constexpr std::string_view kJsonType = "application/json";

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string cache_control = "no-store";
  std::string body;
};

// The internal origin's handler. Reads only; never fails (unknown paths get
// the Settings page). Holds each lock only while copying.
PageResponse serve(const PageRequest& req, const PageServerInputs& in);

// The route table on a bare path (exact, case-sensitive).
PageResponse internal_response(std::string_view path, const PageServerInputs& in);

// The document with "<style>:root{--acc:#rrggbb}</style>" put before its
// first "</head>", when `accent` is "#" + six hex digits; else unchanged.
std::string with_accent(std::string_view html, std::string_view accent);

// The data documents, exposed for tests and benchmarks. The library
// document is polled often and is the largest, so it is written as text.
json::Json state_document(const PageServerInputs& in);
json::Json new_tab_document(const PageServerInputs& in);
std::string library_document(const PageServerInputs& in);
// The saved sign-ins by origin and user name, without their passwords, the
// sites never asked about, and whether passwords can be kept at all.
json::Json passwords_document(const PageServerInputs& in);

struct Visit;
struct Bookmark;
struct TopSite {
  std::string host;
  std::string url;
  std::uint64_t n = 0;
  bool operator==(const TopSite&) const = default;
};
// Up to `limit` sites by total visits (ties by host), each with its most
// visited URL (the first seen among equals).
std::vector<TopSite> top_sites(const std::vector<Visit>& history, std::size_t limit = 8);

}  // namespace tovra
