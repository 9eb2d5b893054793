#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kv {

// Each text-valued enumeration specialises EnumTraits with `cases`: an array of
// {case, raw text (UTF-8)} pairs in declaration order. The helpers below give every such
// enumeration the same raw-value lookup, so stored and decoded texts behave alike.
template <typename E> struct EnumTraits;

template <typename E>
concept RawEnum = requires
{
    EnumTraits<E>::cases;
};

template <RawEnum E> QString rawValue(E value)
{
    for (const auto &[c, text] : EnumTraits<E>::cases) {
        if (c == value)
            return QString::fromUtf8(text);
    }
    return {};
}

// Exact lookup: case-sensitive, no trimming.
template <RawEnum E> std::optional<E> fromRaw(const QString &text)
{
    for (const auto &[c, raw] : EnumTraits<E>::cases) {
        if (text == QString::fromUtf8(raw))
            return c;
    }
    return std::nullopt;
}

template <RawEnum E> QList<E> allCases()
{
    QList<E> result;
    for (const auto &entry : EnumTraits<E>::cases)
        result.append(entry.first);
    return result;
}

} // namespace kv
