#include "core/status.h"

#include <cstdio>
#include <cstdlib>

#include "core/trace.h"

namespace tovra {

namespace result_detail {
void misuse(const char* what) {
  std::fprintf(stderr, "Result misuse: %s\n", what);
  std::abort();
}
}  // namespace result_detail

std::string Status::to_string() const {
  std::string_view name;
  switch (code_) {
    case Code::kOk: return "OK";
    case Code::kNotFound: name = "not found"; break;
    case Code::kCorruption: name = "corruption"; break;
    case Code::kIoError: name = "I/O error"; break;
    case Code::kInvalidArgument: name = "invalid argument"; break;
    case Code::kUnavailable: name = "unavailable"; break;
  }
  std::string out(name);
  if (!message_.empty()) {
    out += ": ";
    out += message_;
  }
  return out;
}

const Status& trace_status(std::string_view what, const Status& status) {
  if (status.is_ok()) return status;
  std::string line(what);
  line += ": ";
  line += status.to_string();
  trace(line);
  return status;
}

}  // namespace tovra
