#pragma once
// Real input for the end-to-end tests. Include it last: Xlib defines macros
// (Status, None, Bool) that would rename the program's own names.
#include <dlfcn.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

#include "e2e/harness.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tovra::e2e {

// Real key presses, clicks and pointer moves: the server handles them as it
// does a keyboard's and a mouse's, so they reach whichever window has focus
// or lies under the pointer. The extension's library is loaded at run time
// (its development files are not needed for this one test).
class Input {
 public:
  explicit Input(const XServer& x) {
    lib_ = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (lib_) {
      key_ = reinterpret_cast<KeyFn>(::dlsym(lib_, "XTestFakeKeyEvent"));
      button_ = reinterpret_cast<ButtonFn>(::dlsym(lib_, "XTestFakeButtonEvent"));
      motion_ = reinterpret_cast<MotionFn>(::dlsym(lib_, "XTestFakeMotionEvent"));
    }
    d_ = XOpenDisplay(x.display().c_str());
  }
  ~Input() {
    if (d_) XCloseDisplay(d_);
    if (lib_) ::dlclose(lib_);
  }
  bool ok() const { return d_ && key_ && button_ && motion_; }

  void move(int x, int y) {
    motion_(d_, -1, x, y, 0);
    flush();
  }
  void click(int x, int y, unsigned button = 1, std::initializer_list<KeySym> mods = {}) {
    move(x, y);
    for (KeySym m : mods) key_(d_, XKeysymToKeycode(d_, m), True, 0);
    button_(d_, button, True, 0);
    button_(d_, button, False, 0);
    for (KeySym m : mods) key_(d_, XKeysymToKeycode(d_, m), False, 0);
    flush();
  }
  // Presses the left button at (x0, y0), moves there to (x1, y1) in small
  // steps as a hand does, and lets go: a drag and drop.
  void drag(int x0, int y0, int x1, int y1) {
    move(x0, y0);
    button_(d_, 1, True, 0);
    flush();
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) move(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
    move(x1, y1);  // the target sees the pointer rest before the drop
    button_(d_, 1, False, 0);
    flush();
  }
  // A drag in parts, for a look at the screen before the drop.
  void press_button(int x, int y) {
    move(x, y);
    button_(d_, 1, True, 0);
    flush();
  }
  void glide(int x0, int y0, int x1, int y1) {
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) move(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
  }
  void release_button() {
    button_(d_, 1, False, 0);
    flush();
  }
  // One key with modifiers, e.g. press(XK_t, {XK_Control_L}).
  void press(KeySym sym, std::initializer_list<KeySym> mods = {}) {
    for (KeySym m : mods) key_(d_, XKeysymToKeycode(d_, m), True, 0);
    const unsigned code = XKeysymToKeycode(d_, sym);
    key_(d_, code, True, 0);
    key_(d_, code, False, 0);
    for (KeySym m : mods) key_(d_, XKeysymToKeycode(d_, m), False, 0);
    flush();
  }
  // Printable ASCII, with Shift where the keymap puts the character there.
  void type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(d_, sym);
      const bool shifted = XkbKeycodeToKeysymCompat(code, 0) != sym;
      if (shifted) press(sym, {XK_Shift_L});
      else press(sym);
    }
  }

 private:
  using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
  using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  KeySym XkbKeycodeToKeysymCompat(KeyCode code, int index) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d_, code, 1, &per);
    KeySym s = syms && index < per ? syms[index] : NoSymbol;
    if (syms) XFree(syms);
    return s;
  }
  void flush() {
    XSync(d_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // one event at a time, as fingers make them
  }
  void* lib_ = nullptr;
  Display* d_ = nullptr;
  KeyFn key_ = nullptr;
  ButtonFn button_ = nullptr;
  MotionFn motion_ = nullptr;
};

}  // namespace tovra::e2e
