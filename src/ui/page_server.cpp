#include "ui/page_server.h"

namespace tovra {

PageDocuments builtin_documents() { return {}; }
PageResponse serve(const PageRequest&, const PageServerInputs&) { return {}; }
PageResponse internal_response(std::string_view, const PageServerInputs&) { return {}; }
std::string with_accent(std::string_view html, std::string_view) { return std::string(html); }
json::Json state_document(const PageServerInputs&) { return json::Json::object(); }
json::Json new_tab_document(const PageServerInputs&) { return json::Json::object(); }
json::Json library_document(const PageServerInputs&) { return json::Json::object(); }
std::vector<TopSite> top_sites(const std::vector<Visit>&, std::size_t) { return {}; }

}  // namespace tovra
