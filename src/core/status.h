#pragma once
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovra {

// The outcome of an operation that can fail: ok, or a code with a message for
// the trace and for the user. Every save and load of a file the browser keeps
// returns one; [[nodiscard]] makes a dropped failure a compiler warning.
//
// Thread rules: a Status is a plain value; copies are independent.
class [[nodiscard]] Status {
 public:
  enum class Code { kOk, kNotFound, kCorruption, kIoError, kInvalidArgument, kUnavailable };

  Status() = default;  // ok
  static Status ok() { return Status(); }
  static Status not_found(std::string_view msg) { return Status(Code::kNotFound, msg); }
  static Status corruption(std::string_view msg) { return Status(Code::kCorruption, msg); }
  static Status io_error(std::string_view msg) { return Status(Code::kIoError, msg); }
  static Status invalid_argument(std::string_view msg) { return Status(Code::kInvalidArgument, msg); }
  // The build or the platform has no such feature.
  static Status unavailable(std::string_view msg) { return Status(Code::kUnavailable, msg); }

  bool is_ok() const { return code_ == Code::kOk; }
  bool is_not_found() const { return code_ == Code::kNotFound; }
  bool is_corruption() const { return code_ == Code::kCorruption; }
  bool is_io_error() const { return code_ == Code::kIoError; }
  bool is_invalid_argument() const { return code_ == Code::kInvalidArgument; }
  bool is_unavailable() const { return code_ == Code::kUnavailable; }

  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // "OK", or "<code name>: <message>".
  std::string to_string() const;

  // Explicitly discards the result where a failure has nowhere to go (for
  // example a best-effort clean-up); the reason belongs beside the call.
  void ignore_error() const {}

  bool operator==(const Status& o) const = default;

 private:
  Status(Code code, std::string_view msg) : code_(code), message_(msg) {}
  Code code_ = Code::kOk;
  std::string message_;
};

namespace result_detail {
// A misuse of Result is the caller's bug: debug builds stop at it, naming it.
[[noreturn]] void misuse(const char* what);
inline void require(bool holds, const char* what) {
#ifndef NDEBUG
  if (!holds) misuse(what);
#else
  (void)holds;
  (void)what;
#endif
}
}  // namespace result_detail

// A value or the Status that explains its absence.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  // REQUIRES: !status.is_ok(). A release build keeps the failure without a
  // message rather than a Result that is neither a value nor an error.
  Result(Status status) : status_(std::move(status)) {
    result_detail::require(!status_.is_ok(), "built from an ok Status without a value");
    if (status_.is_ok()) status_ = Status::invalid_argument("no value");
  }

  bool is_ok() const { return value_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  bool has_value() const { return is_ok(); }
  const Status& status() const { return status_; }
  T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
  T value_or(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }
  // The value, or nothing: for callers to whom every failure means "absent".
  std::optional<T> ok_value() && { return std::move(value_); }
  // REQUIRES: is_ok() (as for the operators below).
  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  // Compares like std::optional: a failure equals only another failure or
  // std::nullopt, whatever its Status.
  template <typename U>
    requires std::equality_comparable_with<T, U>
  bool operator==(const U& other) const { return value_ && *value_ == other; }
  bool operator==(const Result& other) const { return value_ == other.value_; }
  bool operator==(std::nullopt_t) const { return !value_; }

  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }

 private:
  T& checked() {
    result_detail::require(value_.has_value(), "value read from a failure");
    return *value_;
  }
  const T& checked() const {
    result_detail::require(value_.has_value(), "value read from a failure");
    return *value_;
  }

  std::optional<T> value_;
  Status status_;
};

// Writes "<what>: <status>" to the trace when the status is not ok (and
// tracing is on); returns the status so a caller can still act on it.
const Status& trace_status(std::string_view what, const Status& status);

}  // namespace tovra
