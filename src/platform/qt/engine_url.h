#pragma once
#include <string>
#include <string_view>

#include "core/internal_urls.h"

// The program names its own pages "http://tovra.localhost/..."; the engine
// serves them from the registered `tovra` scheme. These functions are the only
// place where one form turns into the other, so nothing above the webview
// layer ever sees the engine's form.
namespace tovra::qt {

inline constexpr std::string_view kEngineOrigin = joined<kInternalScheme, kSchemeSeparator, kInternalHost>;
inline constexpr std::string_view kProgramOrigin = kInternalOrigin;

// "http://tovra.localhost" + rest becomes "tovra://tovra.localhost" + rest
// when the host ends right there (end, "/", "?" or "#"); other text is
// returned unchanged, so "http://tovra.localhost.example/" stays a web address.
std::string to_engine_url(std::string_view program_url);

// The reverse of to_engine_url; other text is returned unchanged.
std::string to_program_url(std::string_view engine_url);

// True for an address the engine serves from our scheme handler.
bool is_engine_internal(std::string_view engine_url);

// True for our origin exactly as the engine names it ("tovra://tovra.localhost"),
// the origin of a document or request that is one of our pages.
bool is_engine_origin(std::string_view origin);

// True for a document or origin that came from the user's disk: a file
// address, or a blob: or filesystem: address a file page made ("blob:file:
// ///..."), whose content is the file page's own. Such a document reads no
// other file and sends nothing to the network.
bool is_local_document(std::string_view engine_url);

// The toolbar and side panel documents are handed over as strings; these are
// the addresses they are served at, inside our origin so they may load our
// resources. The page server has no documents there.
namespace engine_parts {
inline constexpr std::string_view kToolbar = "/toolbar";
inline constexpr std::string_view kSidePanel = "/side-panel";
}  // namespace engine_parts
inline constexpr std::string_view kToolbarEngineUrl = joined<kEngineOrigin, engine_parts::kToolbar>;
inline constexpr std::string_view kSidePanelEngineUrl = joined<kEngineOrigin, engine_parts::kSidePanel>;

}  // namespace tovra::qt
