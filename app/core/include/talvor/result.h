#pragma once
// How a core call hands back a value or the reason it has none. The type is [[nodiscard]],
// so a caller that drops a result gets a compiler warning, and the build has none.
//
//   Result<qint64> length = fileLength(path);
//   if (!length)
//       return Failure(length.error());      // or: report length.error().message
//   use(*length);
//
//   Result<> storeRow(...);                  // no value: success or a reason
//   return Ok;
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace talvor {

// The reason: one Turkish sentence an operator can act on, and the errno of a failed
// system step (0 when the failure was not a system call's).
struct Error {
    QString message;
    int code = 0;
};

// Converts to any Result<T> as its failure.
struct Failure {
    Error error;
    explicit Failure(QString message, int code = 0)
        : error{std::move(message), code}
    {}
    explicit Failure(Error e)
        : error(std::move(e))
    {}
};

struct OkTag {};
inline constexpr OkTag Ok{};

template <typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {}
    Result(Failure failure)
        : m_value(std::in_place_index<1>, std::move(failure.error))
    {}

    bool hasValue() const { return m_value.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T &value() & { return std::get<0>(m_value); }
    const T &value() const & { return std::get<0>(m_value); }
    // By value from a temporary, so `for (x : call().value())` holds what it walks.
    T value() && { return std::get<0>(std::move(m_value)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T valueOr(T fallback) const { return hasValue() ? value() : std::move(fallback); }

    // Only on failure.
    const Error &error() const { return std::get<1>(m_value); }
    // The reason's text, empty on success.
    QString errorMessage() const { return hasValue() ? QString() : error().message; }

private:
    std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result(OkTag) {}
    Result(Failure failure)
        : m_error(std::move(failure.error))
    {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Only on failure.
    const Error &error() const { return *m_error; }
    // The reason's text, empty on success.
    QString errorMessage() const { return hasValue() ? QString() : error().message; }

private:
    std::optional<Error> m_error;
};

} // namespace talvor
