#pragma once

#include <utility>
#include <variant>

namespace kv {

// A value or the error that prevented it; errors never cross module boundaries as exceptions.
template <typename T, typename E>
class Result
{
public:
    Result() = default;
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const { return std::get<0>(m_value); }
    T &value() { return std::get<0>(m_value); }
    const E &error() const { return std::get<1>(m_value); }

private:
    std::variant<T, E> m_value;
};

// The value of an operation that only succeeds or fails.
struct Done
{
};

} // namespace kv
