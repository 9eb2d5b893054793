#pragma once

#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace kv {

// A number that may be missing, in the room of the number alone: a NaN stands for "none"
// (a NaN is never a value here: the database stores it as NULL and JSON as null). Reads and
// converts as `std::optional<double>` does; kept in fields that exist many times over, such
// as a transcript's segments.
class OptionalReal
{
public:
    constexpr OptionalReal() = default;
    constexpr OptionalReal(std::nullopt_t) { }
    constexpr OptionalReal(double value)
        : m_value(value)
    { }
    constexpr OptionalReal(const std::optional<double> &value)
        : m_value(value ? *value : none())
    { }
    OptionalReal &operator=(std::nullopt_t)
    {
        m_value = none();
        return *this;
    }

    bool has_value() const { return !std::isnan(m_value); }
    explicit operator bool() const { return has_value(); }
    // Like `std::optional`, only meaningful when a value is held.
    double operator*() const { return m_value; }
    double value_or(double fallback) const { return has_value() ? m_value : fallback; }
    void reset() { m_value = none(); }
    operator std::optional<double>() const { return has_value() ? std::optional<double>(m_value) : std::nullopt; }

    friend bool operator==(const OptionalReal &a, const OptionalReal &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const OptionalReal &a, const std::optional<double> &b) { return a == OptionalReal(b); }
    friend bool operator==(const OptionalReal &a, double b) { return a == OptionalReal(b); }
    friend bool operator==(const OptionalReal &a, std::nullopt_t) { return !a.has_value(); }

private:
    static constexpr double none() { return std::numeric_limits<double>::quiet_NaN(); }
    double m_value = none();
};

// A text that may be missing, in the room of one pointer: most are missing, and an absent
// one costs nothing beyond it. A present text, even an empty one, stays present. Reads and
// converts as `std::optional<QString>` does.
class OptionalText
{
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) { }
    OptionalText(const QString &text)
        : m_text(std::make_unique<QString>(text))
    { }
    OptionalText(const std::optional<QString> &text)
        : m_text(text ? std::make_unique<QString>(*text) : nullptr)
    { }
    OptionalText(const OptionalText &other)
        : m_text(other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr)
    { }
    OptionalText(OptionalText &&) noexcept = default;
    OptionalText &operator=(const OptionalText &other)
    {
        if (this != &other)
            m_text = other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr;
        return *this;
    }
    OptionalText &operator=(OptionalText &&) noexcept = default;
    OptionalText &operator=(std::nullopt_t)
    {
        m_text.reset();
        return *this;
    }

    bool has_value() const { return m_text != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Like `std::optional`, only meaningful when a text is held.
    const QString &operator*() const { return *m_text; }
    const QString *operator->() const { return m_text.get(); }
    QString value_or(const QString &fallback) const { return m_text ? *m_text : fallback; }
    void reset() { m_text.reset(); }
    operator std::optional<QString>() const { return m_text ? std::optional<QString>(*m_text) : std::nullopt; }

    friend bool operator==(const OptionalText &a, const OptionalText &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.m_text == *b.m_text);
    }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b) { return a == OptionalText(b); }
    friend bool operator==(const OptionalText &a, const QString &b) { return a.has_value() && *a.m_text == b; }
    friend bool operator==(const OptionalText &a, std::nullopt_t) { return !a.has_value(); }

private:
    std::unique_ptr<QString> m_text;
};

} // namespace kv
