#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blocker/engine/rule_coverage.h"
#include "core/status.h"

namespace tovra::blocker {

class Resources;
struct Resource;
class PublicSuffixList;
struct EngineView;

// Request types as the filter syntax names them. The numeric values are bit
// positions in the compiled form: changing them changes the file format.
enum class RequestType : std::uint8_t {
  kOther = 0,
  kScript,
  kImage,
  kStylesheet,
  kObject,
  kSubdocument,  // iframes
  kXmlHttpRequest,
  kWebsocket,
  kPing,
  kFont,
  kMedia,
  kDocument,  // top-level documents
};

// "image", "sub_frame", "xhr", ... (the names browsers and the filter syntax
// use); nothing for a name we do not know.
std::optional<RequestType> request_type_from_name(std::string_view name);

// One list handed to the build: its text and the permission bits its rules carry.
struct ListInput {
  std::string_view text;
  std::uint8_t permission = 0;
};

// A document's page-level exceptions (@@...$document, $elemhide, ...), one
// bit each.
enum PageException : std::uint8_t {
  kExceptDocument = 1 << 0,      // its requests are let through, its hiding is off
  kExceptElemhide = 1 << 1,      // no hiding at all
  kExceptGenerichide = 1 << 2,   // no hiding rules written for every site
  kExceptSpecifichide = 1 << 3,  // no hiding rules written for its own site
  kExceptGenericblock = 1 << 4,  // no blocking rules written for every site
};

struct Request {
  std::string_view url;
  // The page making the request. Empty, "about:blank" or anything without a
  // host counts as an unknown origin (see check()).
  std::string_view source;
  RequestType type = RequestType::kOther;
  // "GET", "POST", ...; empty when unknown, which no $method rule matches.
  std::string_view method = {};
  // PageException bits of the documents around the source (the frames that
  // hold it), which count as the source's own: a frame inside an excepted
  // frame is excepted too.
  std::uint8_t enclosing = 0;
};

enum class Verdict : std::uint8_t {
  kNoMatch,    // no blocking rule applies
  kExcepted,   // a blocking rule applies but an exception overrides it
  kBlocked,    // a blocking rule applies
  kImportant,  // an important blocking rule applies; exceptions do not count
};

// What the page-script side needs for one address.
struct CosmeticResources {
  std::vector<std::string_view> hide_selectors;  // views into the engine image
  std::string injected_script;                   // scriptlets, empty when none
  std::vector<std::string_view> procedural;      // compiled procedural rules (procedural.h)
};

// The policies the lists set for one document ($csp, $permissions), less
// those exceptions cancel; views into the engine the matcher is bound to.
struct DocumentPolicies {
  std::vector<std::string_view> csp;
  std::vector<std::string_view> permissions;
};

// Counts from the last build, for tools and tests.
struct BuildStats {
  std::size_t network = 0, host_only = 0, cosmetic = 0, scriptlets = 0, skipped = 0,
              unsupported = 0, badfiltered = 0, tokenless = 0, regex = 0, params = 0, policies = 0;
  // Cosmetic rules that are not plain CSS: compiled, and rejected (a
  // procedural rule for every site, or one that does not compile).
  std::size_t procedural = 0, procedural_rejected = 0;
  // Every line of every list, by kind of rule and what became of it.
  RuleCoverage coverage;
};

// The compiled filter engine: one flat byte image that is both the in-memory
// form and the serialised cache, so loading is a checksum and a few pointers.
//
// Thread rules: an Engine is immutable once built or loaded (use_resources
// aside, which comes before it is shared), so any number of threads may hold
// it through a std::shared_ptr<const Engine>. It answers no query itself:
// each thread asks through its own EngineMatcher, which keeps the working
// memory and caches a query needs.
class Engine {
 public:
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Never fails: lines it cannot use are skipped. No lists gives an empty engine.
  static std::unique_ptr<Engine> build(std::span<const ListInput> lists,
                                       BuildStats* stats = nullptr);
  // The engine of an image this version wrote. Corruption, saying why, when
  // the bytes come from another format version, are cut short, fail the
  // checksum or hold an offset out of bounds.
  static Result<std::unique_ptr<Engine>> deserialize(std::string_view bytes);
  // deserialize() over a read-only mapping of the file, used in place. Not
  // found when there is no such file, an I/O error when it cannot be read.
  static Result<std::unique_ptr<Engine>> load_file(const std::string& path);

  // The serialised form (the engine's own image).
  std::string_view serialized() const;

  // Replaces the resources used to build scriptlet text (nullptr: none).
  // REQUIRES: the engine is not yet shared with another thread.
  void use_resources(std::shared_ptr<const Resources> resources);
  // A resource by name or alias, or nullptr (none, or no resources).
  const Resource* resource(std::string_view name) const;
  // The scriptlet names the rules call that the resources lack, each once,
  // sorted; found when resources are given (none without resources).
  const std::vector<std::string>& missing_scriptlets() const { return missing_scriptlets_; }

  // Bytes the engine holds: the image, its key bit sets and the resources.
  std::size_t memory_bytes() const;

 private:
  struct Storage;
  Engine();
  Status attach();  // validates the image and sets up the views

  std::unique_ptr<Storage> storage_;
  std::unique_ptr<EngineView> view_;
  std::shared_ptr<const PublicSuffixList> psl_;
  std::shared_ptr<const Resources> resources_;
  // Bits of the key hashes of each rule table, in Query::Table order
  // (request, page, override), so most probes end without touching the
  // table itself.
  std::vector<std::uint64_t> key_bits_[3];
  // The same for the set of blocked hosts, which every request asks about
  // once per name level and which is too large to stay in cache.
  std::vector<std::uint64_t> host_bits_;
  // The same for the prefix keys (set_prefix_bit).
  std::array<std::uint64_t, 64> prefix_bits_{};
  // Whether some rule lifts generic blocking ($genericblock): only then does
  // a request need its page's exceptions before the rules are walked.
  bool genericblock_ = false;
  // Last: kept clear of the members every query reads.
  std::vector<std::string> missing_scriptlets_;

  friend class EngineMatcher;
  friend struct Query;
};

// The queries of one thread against one engine: request decisions and the
// cosmetic resources of a page. It owns what a query reuses so that a warm
// query allocates nothing: scratch space, the recent source addresses and
// what they gave, the registrable-domain cache, and the regular expressions,
// compiled on first use.
//
// Thread rules: a matcher belongs to one thread at a time (several threads
// each use their own, bound to the same engine). It keeps its engine alive.
class EngineMatcher {
 public:
  // REQUIRES: engine != nullptr.
  explicit EngineMatcher(std::shared_ptr<const Engine> engine);
  ~EngineMatcher();
  EngineMatcher(EngineMatcher&&) noexcept;
  EngineMatcher& operator=(EngineMatcher&&) noexcept;

  // Binds the matcher to another engine: what it remembered of the old one
  // is dropped, its working memory kept. REQUIRES: engine != nullptr.
  void bind(std::shared_ptr<const Engine> engine);
  const Engine& engine() const { return *engine_; }

  // The decision for one request. A request from an unknown origin (empty
  // source, "about:blank", or any source without a host) is judged as a
  // third party of every address: such requests come from frames and windows
  // that did not say which page they belong to, and the careful reading is
  // the foreign one (it is also how the reference engine decides). Callers
  // that know the page is the request's own pass the request's address as
  // the source, as the request filter does for an empty source.
  Verdict check(const Request& request);
  bool matches(const Request& request) {
    Verdict v = check(request);
    return v == Verdict::kBlocked || v == Verdict::kImportant;
  }

  // The address without the query parameters the rules take off it
  // ($removeparam, less the exceptions that name the same value or every
  // value), or nothing when none goes. The result has nothing more to take,
  // so a redirect to it cannot loop.
  std::optional<std::string> strip_params(const Request& request);

  // The name of the stand-in resource that answers a request check() found
  // blocked ($redirect, $redirect-rule; the highest priority among those not
  // cancelled by an exception), or nothing: the request simply fails. The
  // view is into the engine this matcher is bound to now.
  std::optional<std::string_view> stand_in(const Request& request);

  // Whether a new window (a tab a page opens) for `request.url`, opened by
  // the page `request.source`, is refused by a window rule ($popup) that no
  // exception or whole-page exception of the opener cancels. The type is
  // not read.
  bool blocks_window(const Request& request);

  // Where a page address that only forwards goes ($urlskip: the first rule
  // that applies reads the target out of the address), or nothing: no rule,
  // an exception, a whole-page exception, or steps that give no web address.
  std::optional<std::string> skip_target(const Request& request);

  // The PageException bits the lists give the document at `page_url` itself.
  std::uint8_t page_exceptions(std::string_view page_url);
  // The policies for a document: a page (type kDocument, source its own
  // address) or a frame (kSubdocument, source the page). None for a page
  // with a whole-page exception ($document).
  DocumentPolicies document_policies(const Request& request);

  // The scriptlet text the lists give the frames of pages at `top_url`'s
  // site ("host>>##+js"), for a frame at `frame_url`; empty when none, or
  // when the frame's own exceptions turn its page scripts off.
  std::string frame_scriptlets(std::string_view frame_url, std::string_view top_url);

  // Hiding selectors and the scriptlet text for a page address. The
  // selectors view into the engine this matcher is bound to now.
  CosmeticResources cosmetic_resources(std::string_view url);

  // The generic hiding selectors led by one of `names` (".class" or "#id",
  // as the page has them) that apply on the page `url`: none on a page
  // excepted from generic hiding ($generichide, $elemhide, $document), and
  // never one the page's host (#@#) or every page excepts. Each once, in no
  // particular order; views into the engine this matcher is bound to now.
  std::vector<std::string_view> generic_selectors(std::string_view url,
                                                  std::span<const std::string_view> names);

  // Bytes the matcher holds: working memory and compiled expressions.
  std::size_t memory_bytes() const;

  struct State;  // internal

 private:
  std::shared_ptr<const Engine> engine_;
  std::unique_ptr<State> state_;
};

}  // namespace tovra::blocker
