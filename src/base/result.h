// The shared base of every layer: standard library only.
// A value or a one-line reason why there is none: the error tier for bad files, bad peers and
// missing paths. Programmer errors use QM_ASSERT instead.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace qm {

struct Error {
    std::string reason;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).reason; }

  private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error e) : err_(std::move(e.reason)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return err_; }

  private:
    std::string err_;
    bool failed_ = false;
};

// The value of a Result that QM_TRY found good.
template <typename T>
T TakeValue(Result<T>&& r) {
    return std::move(r).value();
}
inline void TakeValue(Result<void>&&) {}

[[noreturn]] inline void AssertFail(const char* expr, const char* file, int line,
                                    const std::string& msg) {
    std::fprintf(stderr, "assertion failed: %s (%s:%d): %s\n", expr, file, line, msg.c_str());
    std::abort();
}

}  // namespace qm

// A programmer error: always checked, with a message.
#define QM_ASSERT(cond, msg)                                             \
    do {                                                                 \
        if (!(cond)) ::qm::AssertFail(#cond, __FILE__, __LINE__, (msg)); \
    } while (0)

// Hands a failed Result's reason up to the caller, which returns a Result of any type; otherwise
// gives the value (nothing for Result<void>). A GNU statement expression, as g++ and clang take.
#define QM_TRY(expr)                                                          \
    ({                                                                        \
        auto qm_try_result_ = (expr);                                         \
        if (!qm_try_result_.ok()) return ::qm::Error{qm_try_result_.error()}; \
        ::qm::TakeValue(std::move(qm_try_result_));                           \
    })
