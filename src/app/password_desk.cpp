#include "app/password_desk.h"

#include "core/internal_urls.h"
#include "core/json.h"
#include "core/trace.h"
#include "data/password_store.h"
#include "ui/pages/pages.h"

namespace tovra {

namespace {

// Most names a chooser lists.
constexpr std::size_t kMostNames = 20;

std::optional<std::string> field(std::string_view header) {
  if (header.size() > 3 * kLoginFieldMax) return std::nullopt;
  auto text = percent_decode(header, false);
  if (!text || text->size() > kLoginFieldMax || text->find('\0') != std::string::npos) return std::nullopt;
  return text;
}

}  // namespace

std::optional<PasswordAsk> read_password_ask(std::string_view query, std::string_view user_header,
                                             std::string_view password_header) {
  PasswordAsk ask;
  bool have_kind = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair == "k=s" || pair == "k=n" || pair == "k=f") {
      ask.kind = pair[2] == 's' ? PasswordAsk::Kind::kSent
                 : pair[2] == 'n' ? PasswordAsk::Kind::kNames
                                  : PasswordAsk::Kind::kFill;
      have_kind = true;
    } else if (pair == "d=1" || pair == "d=0") {
      ask.submitted = pair == "d=1";
    } else {
      return std::nullopt;
    }
  }
  if (!have_kind) return std::nullopt;
  auto user = field(user_header);
  auto password = field(password_header);
  if (!user || !password) return std::nullopt;
  ask.username = std::move(*user);
  ask.password = std::move(*password);
  return ask;
}

std::optional<std::string> login_origin_of(const PasswordAsk& ask) {
  if (ask.is_private || ask.tab_id == 0 || is_internal(ask.top_url)) return std::nullopt;
  auto frame = login_origin(ask.frame_origin);
  if (!frame || login_origin(ask.top_url) != frame) return std::nullopt;
  return frame;
}

std::string password_script(std::string_view key, std::string_view base) {
  std::string out(pages::password_script());
  for (auto [mark, text] : {std::pair{std::string_view("__KEY__"), key}, std::pair{std::string_view("__BASE__"), base}}) {
    const std::size_t p = out.find(mark);
    if (p != std::string::npos) out.replace(p, mark.size(), text);
  }
  return out;
}

std::optional<std::string> StorePasswordDesk::answer(const PasswordAsk& ask) {
  const auto origin = login_origin_of(ask);
  if (!origin) return std::nullopt;
  using Kind = PasswordAsk::Kind;
  switch (ask.kind) {
    case Kind::kSent:
      if (ask.password.empty()) return std::nullopt;
      proxy_.post(AppEvent::password_sent({ask.tab_id, *origin, ask.username, ask.password, ask.submitted}));
      return std::string("{}");
    case Kind::kNames: {
      json::Json names = json::Json::array();
      for (const SavedLogin& l : store_.for_origin(*origin)) {
        if (names.size() == kMostNames) break;
        names.push_back(l.username);
      }
      return json::dump(json::Json{{"names", std::move(names)}});
    }
    case Kind::kFill:
      for (const SavedLogin& l : store_.for_origin(*origin)) {
        if (l.username != ask.username) continue;
        store_.mark_used(*origin, l.username);
        trace("password filled for " + *origin);
        return json::dump(json::Json{{"u", l.username}, {"p", l.password}});
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tovra
