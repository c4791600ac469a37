// The outcome of a comparison: success, or failure with a message saying
// what differs. Text streamed in (`<<`) is appended to the message, so a
// caller adds the case it ran ("seed 3"). A Tally gathers the results of a
// body's comparisons: how many failed, the first message, all of them.
//
// The result converts to a test framework's result type that is built from
// a bool and takes its message by `<<` (so a test asserting on a comparison
// prints its message); nothing here depends on such a framework.
#pragma once
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace b00test {

class CheckResult {
 public:
  CheckResult() = default;
  static CheckResult Pass() { return CheckResult(); }
  static CheckResult Fail(std::string message = {}) {
    CheckResult r;
    r.ok_ = false;
    r.message_ = std::move(message);
    return r;
  }

  explicit operator bool() const { return ok_; }
  bool ok() const { return ok_; }
  const std::string& message() const { return message_; }

  template <typename T>
  CheckResult& operator<<(const T& v) {
    std::ostringstream os;
    os << v;
    message_ += os.str();
    return *this;
  }

  template <typename R, typename = std::enable_if_t<!std::is_same_v<R, bool>>,
            typename = decltype(std::declval<R&>() << std::declval<const std::string&>())>
  operator R() const {
    R r(ok_);
    r << message_;
    return r;
  }

 private:
  bool ok_ = true;
  std::string message_;
};

class Tally {
 public:
  void operator+=(const CheckResult& r) {
    if (r) return;
    if (failures_++ == 0) first_ = r.message();
    all_ += all_.empty() ? r.message() : "\n" + r.message();
  }
  int failures() const { return failures_; }
  const std::string& first() const { return first_; }
  // Pass when nothing failed; else a failure whose message holds every
  // failed comparison's, one a line.
  CheckResult result() const { return failures_ ? CheckResult::Fail(all_) : CheckResult::Pass(); }

 private:
  int failures_ = 0;
  std::string first_, all_;
};

}  // namespace b00test
