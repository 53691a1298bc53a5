#pragma once
// The saver's frame cap: with efficiency mode on, a page's animation frame
// callbacks run at most 30 times a second. The engine draws a frame only
// when something changed, so a page that animates on every frame (the
// commonest cost of a visible tab) costs half as much in its renderer, the
// compositor and the window. Sound, video and input are left alone.
// Thread: the loop only.
#include <optional>
#include <string_view>

namespace tovra {

class Webview;

// The script, registered in every frame of a content webview.
std::string_view frame_cap_script();

// Registers or removes the script so that the webview has it exactly when
// `on`. `id` holds the registration between calls. Documents already shown
// keep what they started with; the next one follows.
void sync_frame_cap(Webview& webview, std::optional<int>& id, bool on);

}  // namespace tovra
