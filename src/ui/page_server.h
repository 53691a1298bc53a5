#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tovra {

class DataStore;
class SettingsStore;
struct Settings;

// Tab counts by state, written by the event loop after every tab change and
// read by the page server and the governor without a lock.
struct TabCounters {
  std::atomic<std::uint32_t> awake{0};
  std::atomic<std::uint32_t> asleep{0};
  std::atomic<std::uint32_t> off{0};
};

// Resource figures published by the governor's monitor thread.
struct ResourceFigures {
  std::atomic<std::uint32_t> mem_mb{0};
  std::atomic<std::uint32_t> cpu_tenths{0};  // processor share in tenths of a percent
  std::atomic<std::uint32_t> procs{0};
  std::atomic<bool> job{false};              // the processor cap can be applied
  std::atomic<std::uint32_t> sys_load{0};    // system memory load, percent
  std::atomic<bool> game{false};             // game mode on and in force
};

// The updater's status as the state document shows it (a copy; the updater
// keeps the real record behind its own lock).
struct UpdateStatusView {
  std::string state;  // "" is served as "idle"
  std::string version;
  std::string notes;
  std::string error;
  std::uint64_t checked = 0;
};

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

// Everything a response is built from. Long-lived: made once by start-up and
// shared by every webview's scheme handler. Providers run on the UI thread
// for each request that needs them; an empty provider gives the default.
struct PageServerInputs {
  PageServerInputs(SettingsStore& settings_store, DataStore& data_store, const TabCounters& counters,
                   const ResourceFigures& figures)
      : settings(settings_store), data(data_store), tabs(counters), usage(figures) {}

  SettingsStore& settings;
  DataStore& data;
  const TabCounters& tabs;
  const ResourceFigures& usage;
  PageDocuments documents = builtin_documents();
  std::string version;
  std::string data_dir;
  bool installed = false;
  // Whether the engine this build runs on can load unpacked extensions; the
  // Settings page says so plainly when it cannot.
  bool extensions_loadable = false;
  std::function<UpdateStatusView()> update_status;
  // Browsers whose bookmark files exist, in the order "brave", "edge", "chrome".
  std::function<std::vector<std::string>()> importable;
  // The result of the last bookmark import (0 or less: nothing was added).
  std::function<std::int64_t()> imported;
  // Total physical memory in MB, 0 when unknown. Asked on every /state.
  std::function<std::uint64_t()> ram_total_mb;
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
