#include "engine/stats/Dispersion.h"

#include "engine/stats/Arith.h"
#include "engine/text/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

std::optional<double> finite(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}


} // namespace

Dispersion dispersion(std::span<const Count> fileTokens, std::span<const Count> keywordCounts)
{
    if (fileTokens.size() != keywordCounts.size())
        throw std::invalid_argument("dispersion: token and keyword counts differ in length");
    std::vector<std::pair<std::uint32_t, Count>> counts;
    for (std::size_t i = 0; i < keywordCounts.size(); ++i)
        if (keywordCounts[i] != 0)
            counts.emplace_back(static_cast<std::uint32_t>(i), keywordCounts[i]);
    return DispersionParts(fileTokens).of(counts);
}

DispersionParts::DispersionParts(std::span<const Count> fileTokens) : m_tokens(fileTokens.begin(), fileTokens.end())
{
    WideCount all = 0;
    for (const Count t : m_tokens) {
        all += t;
        if (t >= 1)
            ++m_withTokens;
    }
    m_allTokens = static_cast<double>(all);
    m_shares.reserve(m_tokens.size());
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const double s = static_cast<double>(m_tokens[i]) / m_allTokens;
        m_shares.push_back(s);
        if (i == 0 || s < m_minShare)
            m_minShare = s;
    }
}

Dispersion DispersionParts::of(PartCounts counts) const
{
    const std::size_t parts = m_tokens.size();
    Dispersion d;
    WideCount freq = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        if (counts[c].first >= parts || (c > 0 && counts[c].first <= counts[c - 1].first))
            throw std::invalid_argument("dispersion: part counts out of order or beyond the parts");
        freq += counts[c].second;
        if (counts[c].second > 0)
            ++d.range;
    }
    // List-format counts near the ends of the 64-bit range can take the sum
    // out of it: that fails like the other measures instead of wrapping.
    if (!fitsCount(freq))
        countsTooLarge("the dispersion");
    d.freq = static_cast<Count>(freq);
    if (parts == 0)
        return d;
    // One rounding: range / parts * 100 printed 13.750000000000002 for 11 of 80.
    d.rangePercent = static_cast<double>(d.range) * 100.0 / static_cast<double>(parts);

    // The sums run over every part in part order, an absent one as a count
    // of 0, so that the figures do not depend on which pairs are kept.
    const double f = static_cast<double>(d.freq);
    if (f != 0.0 && m_allTokens != 0.0) {
        // An absent part adds |0 / freq - s_i|, which is s_i exactly: no
        // division for the thousands of parts without the keyword.
        double sum = 0.0;
        std::size_t i = 0;
        for (const auto& [part, count] : counts) {
            for (; i < part; ++i)
                sum += m_shares[i];
            sum += std::fabs(static_cast<double>(count) / f - m_shares[i]);
            ++i;
        }
        for (; i < parts; ++i)
            sum += m_shares[i];
        const double dp = 0.5 * sum;
        d.dp = finite(dp);
        const double room = 1.0 - m_minShare;
        if (parts > 1 && room != 0.0 && d.dp)
            d.dpNorm = finite(dp / room);
    }

    const std::size_t n = m_withTokens;
    if (n >= 2) {
        // Deviations are taken from the first share of a part that holds
        // the keyword: equal shares deviate by exactly 0 and give D = 1,
        // where the mean of n equal shares need not be the share itself.
        // The parts without it all deviate alike and count at once.
        double total = 0.0, shift = 0.0, shifted = 0.0;
        std::size_t holding = 0;
        for (const auto& [i, count] : counts) {
            if (m_tokens[i] < 1)
                continue;
            const double p = static_cast<double>(count) / static_cast<double>(m_tokens[i]);
            if (holding++ == 0)
                shift = p;
            total += p;
            shifted += p - shift;
        }
        const double absent = static_cast<double>(n - holding);
        shifted -= absent * shift;
        const double mean = total / static_cast<double>(n);
        const double shiftedMean = shifted / static_cast<double>(n);
        double squares = 0.0;
        for (const auto& [i, count] : counts) {
            if (m_tokens[i] >= 1) {
                const double dev =
                    (static_cast<double>(count) / static_cast<double>(m_tokens[i]) - shift) - shiftedMean;
                squares += dev * dev;
            }
        }
        const double absentDev = -shift - shiftedMean;
        squares += absent * absentDev * absentDev;
        const double sd = std::sqrt(squares / static_cast<double>(n));
        // Rounding can take D a few ulps past its limits (-2e-15 for a
        // keyword in one part only).
        if (mean != 0.0)
            d.juillandD = finite(std::clamp(1.0 - (sd / mean) / std::sqrt(static_cast<double>(n - 1)), 0.0, 1.0));
    }
    return d;
}

std::string dispersionRow(std::string_view keyword, const Dispersion& d)
{
    const auto real = [](const std::optional<double>& x) { return x ? formatReal(*x) : std::string(); };
    std::string line(keyword);
    for (const std::string& field :
         {formatInt(d.freq), formatInt(d.range), real(d.rangePercent), real(d.dp), real(d.dpNorm), real(d.juillandD)}) {
        line += '\t';
        line += field;
    }
    line += '\n';
    return line;
}

} // namespace velmora
