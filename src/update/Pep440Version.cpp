/*
 * Parses, normalises and orders version numbers by the rules of PEP 440. One regular expression
 * both validates the text and splits it, the constructor stores the parts in normal form, and
 * normalized() and operator<=> rely on that form without checking it again. Numbers are kept as
 * strings of digits, so their length cannot overflow an integer. python_repr() quotes a rejected
 * text for the exception's message.
 */
#include "update/Pep440Version.h"

#include "update/OutsideText.h"

#include <QRegularExpression>

namespace {

// The canonical version pattern of PEP 440 (Appendix B), case-insensitive,
// with surrounding white space allowed.
const QRegularExpression& versionPattern()
{
    // Compiled once, on first use. The Unicode option widens \s to all Unicode white space, while
    // [0-9] still takes ASCII digits only. A post-release has two spellings with separate groups:
    // "1.0-1" fills post_n1, "1.0.post1" fills post_l and post_n2.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*v?)"
                       R"((?:(?<epoch>[0-9]+)!)?)"
                       R"((?<release>[0-9]+(?:\.[0-9]+)*))"
                       R"((?<pre>[-_\.]?(?<pre_l>alpha|a|beta|b|preview|pre|c|rc)[-_\.]?(?<pre_n>[0-9]+)?)?)"
                       R"((?<post>(?:-(?<post_n1>[0-9]+))|(?:[-_\.]?(?<post_l>post|rev|r)[-_\.]?(?<post_n2>[0-9]+)?))?)"
                       R"((?<dev>[-_\.]?(?<dev_l>dev)[-_\.]?(?<dev_n>[0-9]+)?)?)"
                       R"((?:\+(?<local>[a-z0-9]+(?:[-_\.][a-z0-9]+)*))?)"
                       R"(\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Strips leading zeros but keeps the last digit: "007" gives "7" and "000" gives "0". An empty
// capture, as for the missing number in "1.0a", counts as 0.
QString number(const QString& digits)
{
    qsizetype i = 0;
    while (i < digits.size() - 1 && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(i);
}

// Needs operands from number(). Without leading zeros the longer number is the larger, so "10"
// beats "9", and at equal length the text order is the numeric order.
std::strong_ordering compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() <=> b.size();
    const int c = a.compare(b);
    return c <=> 0;
}

// Expects the letter already reduced to a, b or rc by the constructor.
int preRank(const QString& letter)
{
    if (letter == QLatin1String("a"))
        return 0;
    if (letter == QLatin1String("b"))
        return 1;
    return 2; // rc
}

} // namespace

// Single quotes are used unless the text contains single quotes and no double ones: it's becomes
// "it's". When both occur, the single quotes are escaped.
QString python_repr(const QString& text)
{
    const bool hasSingle = text.contains(QLatin1Char('\''));
    const bool hasDouble = text.contains(QLatin1Char('"'));
    const QChar quote = (hasSingle && !hasDouble) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    // Whole code points, so that a character above U+FFFF is judged and escaped once, not as two
    // surrogates.
    const QList<uint> codes = text.toUcs4();
    for (const uint c : codes) {
        if (c == quote.unicode() || c == '\\') {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else if (c == '\t') {
            out += QStringLiteral("\\t");
        } else if (c == '\n') {
            out += QStringLiteral("\\n");
        } else if (c == '\r') {
            out += QStringLiteral("\\r");
        } else if (c < 0x20 || c == 0x7f) {
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        } else if (c < 0x7f) {
            out += QChar(c);
        } else {
            // Python prints a character unless it is "non-printable": other,
            // separator (except the plain space) or unassigned.
            const QChar::Category cat = QChar::category(char32_t(c));
            const bool printable =
                !(cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
                  cat == QChar::Other_PrivateUse || cat == QChar::Other_NotAssigned || cat == QChar::Separator_Space ||
                  cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph);
            if (printable)
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
            else if (c <= 0xff)
                out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
            else if (c <= 0xffff)
                out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\U%1").arg(c, 8, 16, QLatin1Char('0'));
        }
    }
    out += quote;
    return out;
}

// Throws InvalidVersion when the text does not match as a whole, so an existing object has at
// least one release number.
Pep440Version::Pep440Version(const QString& text)
{
    const QRegularExpressionMatch m = versionPattern().match(text);
    if (!m.hasMatch())
        // The text may come from a server: name no more of it than a dialog can show.
        throw InvalidVersion(QStringLiteral("Invalid version: %1")
                                 .arg(python_repr(velmora::update::clip_outside_text(text)))
                                 .toStdString());

    // A missing epoch is captured as empty and becomes 0, which makes "1.0" and "0!1.0" equal.
    epoch_ = number(m.captured(u"epoch"));
    const QStringList parts = m.captured(u"release").split(QLatin1Char('.'));
    for (const QString& p : parts)
        release_.push_back(number(p));

    // The letter decides whether the part exists, because its number is optional: "1.0a" is stored
    // as a0.
    if (m.hasCaptured(u"pre_l")) {
        const QString l = m.captured(u"pre_l").toLower();
        // The spellings c, pre and preview all end up as rc, so they compare equal to it.
        QString letter = QStringLiteral("rc");
        if (l == QLatin1String("a") || l == QLatin1String("alpha"))
            letter = QStringLiteral("a");
        else if (l == QLatin1String("b") || l == QLatin1String("beta"))
            letter = QStringLiteral("b");
        pre_ = std::make_pair(letter, number(m.captured(u"pre_n")));
    }
    // The two spellings exclude each other. "1.0.post" has a word but no number and becomes post
    // 0.
    if (m.hasCaptured(u"post_n1"))
        post_ = number(m.captured(u"post_n1"));
    else if (m.hasCaptured(u"post_l"))
        post_ = number(m.captured(u"post_n2"));
    if (m.hasCaptured(u"dev_l"))
        dev_ = number(m.captured(u"dev_n"));
    if (m.hasCaptured(u"local")) {
        std::vector<LocalPart> local;
        static const QRegularExpression sep(QStringLiteral("[-_.]"));
        // The three separators are equivalent: "Ubuntu-01" and "ubuntu.1" both give the parts
        // ubuntu and 1.
        for (const QString& p : m.captured(u"local").split(sep)) {
            bool digits = true;
            for (const QChar c : p)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            local.push_back(digits ? LocalPart{true, number(p)} : LocalPart{false, p.toLower()});
        }
        local_ = std::move(local);
    }
}

// Uses the constructor's own pattern, so a text accepted here does not make it throw
// InvalidVersion.
bool Pep440Version::isValid(const QString& text)
{
    return versionPattern().match(text).hasMatch();
}

// Joins the stored parts in PEP 440 order: "v01.0-Alpha_2-3" gives "1.0a2.post3". Trailing release
// zeros stay, so two versions that compare equal can differ in text.
QString Pep440Version::normalized() const
{
    QString out;
    if (epoch_ != QLatin1String("0"))
        out += epoch_ + QLatin1Char('!');
    QStringList rel;
    for (const Number& n : release_)
        rel << n;
    out += rel.join(QLatin1Char('.'));
    if (pre_)
        out += pre_->first + pre_->second;
    if (post_)
        out += QStringLiteral(".post") + *post_;
    if (dev_)
        out += QStringLiteral(".dev") + *dev_;
    if (local_) {
        QStringList l;
        for (const LocalPart& p : *local_)
            l << p.text;
        out += QLatin1Char('+') + l.join(QLatin1Char('.'));
    }
    return out;
}

// Compares epoch, release, pre, post, dev and local in that order and returns at the first
// difference, so a later part matters only when all earlier ones are equal.
std::strong_ordering Pep440Version::operator<=>(const Pep440Version& o) const
{
    if (auto c = compareNumbers(epoch_, o.epoch_); c != 0)
        return c;

    // Release segments, trailing zeros ignored.
    auto significant = [](const std::vector<Number>& r) {
        // Length without trailing zeros: 1 for both "1" and "1.0.0". A release of zeros alone has
        // length 0.
        size_t n = r.size();
        while (n > 0 && r[n - 1] == QLatin1String("0"))
            --n;
        return n;
    };
    const size_t na = significant(release_), nb = significant(o.release_);
    for (size_t i = 0; i < std::min(na, nb); ++i)
        if (auto c = compareNumbers(release_[i], o.release_[i]); c != 0)
            return c;
    // The common segments are equal and the longer release ends in a non-zero one, so it is
    // larger: 1.0.1 has length 3 against 1 for 1.0.
    if (na != nb)
        return na <=> nb;

    // Pre-release: a bare dev release sorts before every pre-release, and a
    // version without pre-release after all of them.
    auto preClass = [](const Pep440Version& v) {
        // 1.0.dev1 is class 0, 1.0a1 class 1, and 1.0 and 1.0.post1.dev2 class 2. The last has a
        // post-release, so its dev part does not put it before 1.0a1.
        if (!v.pre_ && !v.post_ && v.dev_)
            return 0;
        return v.pre_ ? 1 : 2;
    };
    const int pa = preClass(*this), pb = preClass(o);
    if (pa != pb)
        return pa <=> pb;
    // The classes are equal here, so both sides have a pre-release and may be dereferenced.
    if (pa == 1) {
        if (int ra = preRank(pre_->first), rb = preRank(o.pre_->first); ra != rb)
            return ra <=> rb;
        if (auto c = compareNumbers(pre_->second, o.pre_->second); c != 0)
            return c;
    }

    // Post-release: none sorts first.
    if (post_.has_value() != o.post_.has_value())
        return post_.has_value() <=> o.post_.has_value();
    // After the test above, both sides have a post-release or neither has.
    if (post_)
        if (auto c = compareNumbers(*post_, *o.post_); c != 0)
            return c;

    // Dev release: none sorts last.
    if (dev_.has_value() != o.dev_.has_value())
        return o.dev_.has_value() <=> dev_.has_value();
    // The operands of the test above are swapped so that having a dev part means smaller: 1.0.dev1
    // comes before 1.0.
    if (dev_)
        if (auto c = compareNumbers(*dev_, *o.dev_); c != 0)
            return c;

    // Local version: none sorts first; numeric parts sort after alphanumeric
    // ones; a longer label with an equal prefix sorts after the shorter.
    if (local_.has_value() != o.local_.has_value())
        return local_.has_value() <=> o.local_.has_value();
    if (local_) {
        const auto& a = *local_;
        const auto& b = *o.local_;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i].numeric != b[i].numeric)
                return a[i].numeric <=> b[i].numeric;
            // Numeric parts compare by value, so 10 comes after 9; the others compare as text,
            // already in lower case.
            const auto c = a[i].numeric ? compareNumbers(a[i].text, b[i].text) : (a[i].text.compare(b[i].text) <=> 0);
            if (c != 0)
                return c;
        }
        // All shared parts are equal, so 1.0+abc comes before 1.0+abc.1.
        return a.size() <=> b.size();
    }
    return std::strong_ordering::equal;
}
