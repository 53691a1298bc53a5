// Writes the compiled-in interface documents into a folder, byte for byte,
// for the browser tests and for looking at them outside the program.
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/pages/pages.h"

namespace {

bool write_file(const std::string& path, std::string_view data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output-folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct Doc {
    const char* name;
    std::string_view (*get)();
  };
  const Doc docs[] = {
      {"toolbar.html", tovra::pages::toolbar_html},
      {"panel.html", tovra::pages::panel_html},
      {"settings.html", tovra::pages::settings_html},
      {"library.html", tovra::pages::library_html},
      {"newtab.html", tovra::pages::new_tab_html},
      {"notsecure.html", tovra::pages::not_secure_html},
      {"keys.js", tovra::pages::key_script},
      {"passwords.js", tovra::pages::password_script},
  };
  for (const Doc& d : docs) {
    if (!write_file(dir + "/" + d.name, d.get())) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), d.name);
      return 1;
    }
  }
  return 0;
}
