#pragma once
#include <string>
#include <vector>

#include "core/status.h"
#include "data/data_store.h"

namespace tovra {

// Reads the bookmarks of another browser installed for this user. Thread:
// importable() from any thread (the page server); read() on the loop.
class BookmarkImporter {
 public:
  virtual ~BookmarkImporter() = default;
  virtual bool available() const = 0;
  // Browsers whose bookmark files exist, in the order "brave", "edge", "chrome".
  virtual std::vector<std::string> importable() const = 0;
  // The bookmarks of `browser` (one of importable()), in file order.
  virtual Result<std::vector<ImportCandidate>> read(const std::string& browser) = 0;
};

}  // namespace tovra
