#pragma once

namespace kv {

// Stores a published value; true when it changed, so the caller emits its signal only then.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace kv
