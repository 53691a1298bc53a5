#pragma once
// The commands our own pages send, each under its wire name, and which page
// may send which. One table; the handler's dispatch and the tests read it.
// Thread: none (constant tables).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tovra {

enum class Command : std::uint8_t {
  kFindResult,          // findres: the page counted the find bar's matches
  kWindow,              // win: minimize, maximize, drag, close
  kNewTab,              // new
  kKey,                 // key: a key command by its code
  kSelectTab,           // sel
  kNavigate,            // nav: the address field's text or the highlighted suggestion
  kBack,                // back
  kForward,             // fwd
  kReload,              // reload
  kOpenTab,             // open: a bookmark opened in a new tab
  kTogglePanel,         // panel: the menu, shields, find or downloads popup
  kToggleGroupCollapsed,  // gchip
  kEditGroup,           // gedit: the group editor popup
  kTabMenu,             // tabmenu: a tab's context menu popup
  kCloseTab,            // close
  kSuggest,             // suggest: the address field's text changed
  kMoveSuggestion,      // sugkey
  kClosePopup,          // closepop
  kOpenSettings,        // settings
  kDismissUpdate,       // upd_dismiss
  kRestoreSession,      // ready
  kMoveTab,             // move
  kTabAction,           // tab: a row of the tab menu
  kGo,                  // go: an address or search from a page
  kSetSetting,          // set
  kFind,                // find
  kSiteChoice,          // site: per-site shields and permissions
  kMenuItem,            // menu: a row of the main menu
  kGroupAction,         // group: a row of the group editor
  kRemoveExtension,     // rmext
  kAddExtension,        // addext
  kImportBookmarks,     // import
  kAllowPlainHttp,      // httpok
  kFitPopup,            // popsize
  kDeleteBookmark,      // bm_del
  kDeleteVisit,         // hist_del
  kClearHistory,        // hist_clear
  kClearDownloads,      // dl_clear
  kShowFile,            // showfile
  kCancelDownload,      // dl_cancel
  kOpenPrivate,         // private
  kInstall,             // install
  kInstallUpdate,       // update_install
  kCheckUpdate,         // update_check
  kMakeDefaultBrowser,  // default_browser
  kTestScript,          // testjs
  kPermissionAnswer,    // perm: Allow or Block in the permission prompt
  kAddEngine,           // engine_add: a search engine of the user's
  kRemoveEngine,        // engine_del
  kEditBookmark,        // bm_edit: the bookmark editor's Done or Remove
  kBookmarkFolder,      // bm_folder: add, rename or delete a bookmark folder
  kMoveBookmark,        // bm_move: a bookmark or folder dragged to another place
  kBarBookmark,         // bmbar: a bar folder opened, or a bar item's right-click menu
  kOpenBookmarkEditor,  // bm_editor: the editor on a bookmark named by its address
  kDownloadAction,      // dl: pause, resume, open, retry or remove one download
  kClearData,           // clear_data: the chosen kinds of browsing data over a time range
  kDropLink,            // drop: a link dropped on the tab strip, a tab or the address field
  kBlockedPopupChoice,  // popups: open a blocked popup, or allow the site's
  kContextChoice,       // ctx: a row of a page's context menu
  kShowPassword,        // pw_show: one saved password, answered into the settings page only
  kDeletePassword,      // pw_del: one saved sign-in by its origin and user name
  kDeleteAllPasswords,  // pw_clear
  kAskAgainForSite,     // pw_ask: a site off the "never save" list
  kExportPasswords,     // pw_export: to a CSV file the user picks
  kImportPasswords,     // pw_import: from a CSV file the user picks
  kPasswordAnswer,      // pwsave: Save, Never for this site or Not now in the password prompt
};

// Who sent a message. Each of our pages has its own list; a web page has
// none (it may only post its icon and key codes, see App).
enum class Sender : std::uint8_t {
  kProgram,  // the program itself (scripted runs, results it posts to itself)
  kToolbar,  // the toolbar and the side panel: one document
  kMenuPopup,
  kTabMenuPopup,
  kGroupPopup,
  kTabSearchPopup,
  kShieldsPopup,
  kDownloadsPopup,
  kFindPopup,
  kSuggestPopup,
  kPermissionPopup,
  kBookmarkPopup,  // the bookmark editor under the star
  kBarPopup,       // a bar folder's list, or a bar item's menu
  kSettingsPage,
  kLibraryPage,
  kNewTabPage,
  kNotSecurePage,
  kBlockedPopupsPopup,
  kContextPopup,
  kPasswordPopup,  // the offer to save a password a page sent
  kNone,  // one of our documents that sends nothing (a panel shown in a tab)
};

struct CommandRow {
  Command command;
  std::string_view wire;
  // An open popup closes when the command runs (rows of the menu and the
  // group editor decide per row, see their own tables).
  bool closes_popup;
};

std::span<const CommandRow> command_table();
const CommandRow& command_row(Command c);
std::optional<Command> command_for_wire(std::string_view wire);
std::string_view sender_name(Sender s);

// The commands `s` may send. The program may send every command.
std::span<const Command> commands_of(Sender s);
bool may_send(Sender s, Command c);

// The popup of `kind` ("menu", "find"…) as a sender; kNone for another text.
Sender popup_sender(std::string_view kind);
// One of our tab pages by its address; kNone for a document that sends nothing.
// REQUIRES: is_internal(url).
Sender tab_page_sender(std::string_view url);

}  // namespace tovra
