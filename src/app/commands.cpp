#include "app/commands.h"

#include <array>

#include "core/internal_urls.h"
#include "core/url.h"

namespace tovra {
namespace {

using C = Command;

constexpr CommandRow kCommands[] = {
    {C::kFindResult, "findres", false},
    {C::kWindow, "win", true},
    {C::kNewTab, "new", true},
    {C::kKey, "key", false},
    {C::kSelectTab, "sel", true},
    {C::kNavigate, "nav", true},
    {C::kBack, "back", false},
    {C::kForward, "fwd", false},
    {C::kReload, "reload", false},
    {C::kOpenTab, "open", true},
    {C::kTogglePanel, "panel", false},
    {C::kToggleGroupCollapsed, "gchip", false},
    {C::kEditGroup, "gedit", false},
    {C::kTabMenu, "tabmenu", false},
    {C::kCloseTab, "close", false},
    {C::kSuggest, "suggest", false},
    {C::kMoveSuggestion, "sugkey", false},
    {C::kClosePopup, "closepop", true},
    {C::kOpenSettings, "settings", false},
    {C::kDismissUpdate, "upd_dismiss", false},
    {C::kRestoreSession, "ready", false},
    {C::kMoveTab, "move", false},
    {C::kTabAction, "tab", true},
    {C::kGo, "go", true},
    {C::kSetSetting, "set", false},
    {C::kFind, "find", false},
    {C::kSiteChoice, "site", true},
    {C::kMenuItem, "menu", false},
    {C::kGroupAction, "group", false},
    {C::kRemoveExtension, "rmext", false},
    {C::kAddExtension, "addext", false},
    {C::kImportBookmarks, "import", false},
    {C::kAllowPlainHttp, "httpok", false},
    {C::kFitPopup, "popsize", false},
    {C::kDeleteBookmark, "bm_del", false},
    {C::kDeleteVisit, "hist_del", false},
    {C::kClearHistory, "hist_clear", false},
    {C::kClearDownloads, "dl_clear", false},
    {C::kShowFile, "showfile", false},
    {C::kCancelDownload, "dl_cancel", false},
    {C::kOpenPrivate, "private", true},
    {C::kInstall, "install", false},
    {C::kInstallUpdate, "update_install", false},
    {C::kCheckUpdate, "update_check", false},
    {C::kMakeDefaultBrowser, "default_browser", false},
    {C::kTestScript, "testjs", false},
    {C::kPermissionAnswer, "perm", true},
    {C::kAddEngine, "engine_add", false},
    {C::kRemoveEngine, "engine_del", false},
    {C::kEditBookmark, "bm_edit", false},
    {C::kBookmarkFolder, "bm_folder", false},
    {C::kMoveBookmark, "bm_move", false},
    {C::kBarBookmark, "bmbar", false},
    {C::kOpenBookmarkEditor, "bm_editor", false},
    {C::kDownloadAction, "dl", false},
    {C::kClearData, "clear_data", false},
    {C::kDropLink, "drop", true},
    {C::kBlockedPopupChoice, "popups", true},
    {C::kContextChoice, "ctx", true},
    {C::kShowPassword, "pw_show", false},
    {C::kDeletePassword, "pw_del", false},
    {C::kDeleteAllPasswords, "pw_clear", false},
    {C::kAskAgainForSite, "pw_ask", false},
    {C::kExportPasswords, "pw_export", false},
    {C::kImportPasswords, "pw_import", false},
    {C::kPasswordAnswer, "pwsave", true},
};
constexpr std::size_t kCommandCount = std::size(kCommands);

constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kCommandCount; ++i)
    if (static_cast<std::size_t>(kCommands[i].command) != i) return false;
  return true;
}
static_assert(rows_in_enum_order(), "command_row() indexes the table by the enum");

constexpr auto kAll = [] {
  std::array<Command, kCommandCount> out{};
  for (std::size_t i = 0; i < kCommandCount; ++i) out[i] = kCommands[i].command;
  return out;
}();

// What each page sends, read from its document. The popups are one
// document (the panel) showing one kind at a time; every kind may close
// itself (Escape) and report its height.
constexpr Command kToolbar[] = {
    C::kWindow,        C::kNewTab,       C::kKey,          C::kSelectTab,    C::kNavigate,
    C::kBack,          C::kForward,      C::kReload,       C::kOpenTab,      C::kTogglePanel,
    C::kToggleGroupCollapsed, C::kEditGroup, C::kTabMenu,  C::kCloseTab,     C::kSuggest,
    C::kMoveSuggestion, C::kClosePopup,  C::kOpenSettings, C::kDismissUpdate, C::kMoveTab,
    C::kTabAction,     C::kMoveBookmark, C::kBarBookmark, C::kDropLink,
};
constexpr Command kMenuPopup[] = {C::kMenuItem, C::kClosePopup, C::kFitPopup};
constexpr Command kTabMenuPopup[] = {C::kTabAction, C::kClosePopup, C::kFitPopup};
constexpr Command kGroupPopup[] = {C::kGroupAction, C::kKey, C::kClosePopup, C::kFitPopup};
constexpr Command kTabSearchPopup[] = {C::kTabAction, C::kClosePopup, C::kFitPopup};
constexpr Command kShieldsPopup[] = {C::kSiteChoice, C::kMenuItem, C::kClosePopup, C::kFitPopup};
constexpr Command kDownloadsPopup[] = {C::kCancelDownload, C::kShowFile, C::kMenuItem, C::kClosePopup,
                                       C::kFitPopup,      C::kDownloadAction};
constexpr Command kFindPopup[] = {C::kFind, C::kClosePopup, C::kFitPopup};
constexpr Command kSuggestPopup[] = {C::kGo, C::kClosePopup, C::kFitPopup};
constexpr Command kPermissionPopup[] = {C::kPermissionAnswer, C::kClosePopup, C::kFitPopup};
constexpr Command kBookmarkPopup[] = {C::kEditBookmark, C::kClosePopup, C::kFitPopup};
constexpr Command kBarPopup[] = {C::kGo,           C::kOpenTab,        C::kOpenPrivate,
                                 C::kEditBookmark, C::kBookmarkFolder, C::kOpenBookmarkEditor,
                                 C::kClosePopup,   C::kFitPopup};
constexpr Command kBlockedPopupsPopup[] = {C::kBlockedPopupChoice, C::kClosePopup, C::kFitPopup};
constexpr Command kContextPopup[] = {C::kContextChoice, C::kClosePopup, C::kFitPopup};
constexpr Command kPasswordPopup[] = {C::kPasswordAnswer, C::kClosePopup, C::kFitPopup};
constexpr Command kSettingsPage[] = {C::kSetSetting,   C::kSiteChoice,    C::kImportBookmarks,
                                     C::kMenuItem,     C::kAddExtension,  C::kRemoveExtension,
                                     C::kInstall,      C::kInstallUpdate, C::kCheckUpdate,
                                     C::kMakeDefaultBrowser, C::kAddEngine, C::kRemoveEngine, C::kClearData,
                                     C::kShowPassword, C::kDeletePassword, C::kDeleteAllPasswords,
                                     C::kAskAgainForSite, C::kExportPasswords, C::kImportPasswords};
constexpr Command kLibraryPage[] = {C::kDeleteVisit,    C::kDeleteBookmark, C::kClearHistory,
                                    C::kClearDownloads, C::kShowFile,       C::kCancelDownload,
                                    C::kBookmarkFolder, C::kMoveBookmark,   C::kDownloadAction};
constexpr Command kNewTabPage[] = {C::kGo, C::kSetSetting, C::kImportBookmarks, C::kInstall,
                                   C::kMakeDefaultBrowser};
constexpr Command kNotSecurePage[] = {C::kAllowPlainHttp};

struct SenderRow {
  Sender sender;
  std::string_view name;
  std::span<const Command> commands;
};

constexpr SenderRow kSenders[] = {
    {Sender::kProgram, "program", kAll},
    {Sender::kToolbar, "toolbar", kToolbar},
    {Sender::kMenuPopup, "menu popup", kMenuPopup},
    {Sender::kTabMenuPopup, "tab menu popup", kTabMenuPopup},
    {Sender::kGroupPopup, "group popup", kGroupPopup},
    {Sender::kTabSearchPopup, "tab search popup", kTabSearchPopup},
    {Sender::kShieldsPopup, "shields popup", kShieldsPopup},
    {Sender::kDownloadsPopup, "downloads popup", kDownloadsPopup},
    {Sender::kFindPopup, "find popup", kFindPopup},
    {Sender::kSuggestPopup, "suggestion popup", kSuggestPopup},
    {Sender::kPermissionPopup, "permission popup", kPermissionPopup},
    {Sender::kBookmarkPopup, "bookmark popup", kBookmarkPopup},
    {Sender::kBarPopup, "bookmarks bar popup", kBarPopup},
    {Sender::kSettingsPage, "settings page", kSettingsPage},
    {Sender::kLibraryPage, "library page", kLibraryPage},
    {Sender::kNewTabPage, "new tab page", kNewTabPage},
    {Sender::kNotSecurePage, "not-secure page", kNotSecurePage},
    {Sender::kBlockedPopupsPopup, "blocked popups popup", kBlockedPopupsPopup},
    {Sender::kContextPopup, "context menu popup", kContextPopup},
    {Sender::kPasswordPopup, "password popup", kPasswordPopup},
    {Sender::kNone, "a page that sends nothing", {}},
};

constexpr bool senders_in_enum_order() {
  for (std::size_t i = 0; i < std::size(kSenders); ++i)
    if (static_cast<std::size_t>(kSenders[i].sender) != i) return false;
  return true;
}
static_assert(senders_in_enum_order(), "commands_of() indexes the table by the enum");

struct PopupKind {
  std::string_view kind;
  Sender sender;
};
constexpr PopupKind kPopupKinds[] = {
    {"menu", Sender::kMenuPopup},         {"tabmenu", Sender::kTabMenuPopup},
    {"group", Sender::kGroupPopup},       {"tabsearch", Sender::kTabSearchPopup},
    {"shields", Sender::kShieldsPopup},   {"downloads", Sender::kDownloadsPopup},
    {"find", Sender::kFindPopup},         {"suggest", Sender::kSuggestPopup},
    {"perm", Sender::kPermissionPopup},        {"bmedit", Sender::kBookmarkPopup},
    {"bmbar", Sender::kBarPopup},             {"popups", Sender::kBlockedPopupsPopup},
    {"ctx", Sender::kContextPopup},           {"pwsave", Sender::kPasswordPopup},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow& command_row(Command c) { return kCommands[static_cast<std::size_t>(c)]; }

std::optional<Command> command_for_wire(std::string_view wire) {
  for (const CommandRow& r : kCommands)
    if (r.wire == wire) return r.command;
  return std::nullopt;
}

std::string_view sender_name(Sender s) { return kSenders[static_cast<std::size_t>(s)].name; }

std::span<const Command> commands_of(Sender s) { return kSenders[static_cast<std::size_t>(s)].commands; }

bool may_send(Sender s, Command c) {
  for (Command allowed : commands_of(s))
    if (allowed == c) return true;
  return false;
}

Sender popup_sender(std::string_view kind) {
  for (const PopupKind& p : kPopupKinds)
    if (p.kind == kind) return p.sender;
  return Sender::kNone;
}

Sender tab_page_sender(std::string_view url) {
  // The page server's routes: every path it does not name is the settings page.
  const std::string path = request_path(url);
  if (path == "/newtab") return Sender::kNewTabPage;
  if (path == "/library") return Sender::kLibraryPage;
  if (path == "/secure") return Sender::kNotSecurePage;
  if (path == "/panel" || path == "/state" || path.rfind("/data/", 0) == 0) return Sender::kNone;
  return Sender::kSettingsPage;
}

}  // namespace tovra
