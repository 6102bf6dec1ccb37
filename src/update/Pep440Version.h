#pragma once

#include <QString>
#include <QStringList>
#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A version string parsed and ordered by the rules of PEP 440 (the same rules
// Python's "packaging" library applies). Numbers are kept as digit strings so
// that arbitrarily long segments compare correctly.
class Pep440Version
{
public:
    // Thrown for a string that is not a valid version; what() reads
    // "Invalid version: '1.x'" with the string quoted as Python's repr would.
    class InvalidVersion : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit Pep440Version(const QString& text);

    // The normalised form: "1.0rc1.post2.dev3+ubuntu.1", "2!1.0".
    QString normalized() const;

    std::strong_ordering operator<=>(const Pep440Version& other) const;
    bool operator==(const Pep440Version& other) const { return (*this <=> other) == 0; }

    static bool isValid(const QString& text);

private:
    // A non-negative integer as its digits without leading zeros ("0" for zero).
    using Number = QString;

    struct LocalPart
    {
        bool numeric = false;
        QString text; // digits when numeric, else lower-case letters/digits
    };

    Number epoch_;
    std::vector<Number> release_;
    std::optional<std::pair<QString, Number>> pre_; // "a", "b" or "rc"
    std::optional<Number> post_;
    std::optional<Number> dev_;
    std::optional<std::vector<LocalPart>> local_;
};

// Python's repr() of a text: quotes chosen and characters escaped the same way.
QString python_repr(const QString& text);
