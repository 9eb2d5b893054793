#pragma once

#include <utility>

namespace kv {

// Stores a published value; true when it changed, so the caller emits its signal only then.
// Every view-model setter goes through this: `if (assign(m_x, x)) emit xChanged();`.
template <typename T, typename U> bool assign(T &field, U &&value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace kv
