#include "engine/stats/Dispersion.h"

#include "engine/stats/Arith.h"
#include "engine/text/NumberFormat.h"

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
    const std::size_t parts = fileTokens.size();
    Dispersion d;
    WideCount freq = 0, allTokens = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        freq += keywordCounts[i];
        allTokens += fileTokens[i];
        if (keywordCounts[i] > 0)
            ++d.range;
    }
    // List-format counts near the ends of the 64-bit range can take the sum
    // out of it: that fails like the other measures instead of wrapping.
    if (!fitsCount(freq))
        countsTooLarge("the dispersion");
    d.freq = static_cast<Count>(freq);
    if (parts == 0)
        return d;
    d.rangePercent = static_cast<double>(d.range) / static_cast<double>(parts) * 100.0;

    const double f = static_cast<double>(d.freq);
    const double all = static_cast<double>(allTokens);
    if (f != 0.0 && all != 0.0) {
        double sum = 0.0, minShare = 0.0;
        for (std::size_t i = 0; i < parts; ++i) {
            const double v = static_cast<double>(keywordCounts[i]) / f;
            const double s = static_cast<double>(fileTokens[i]) / all;
            sum += std::fabs(v - s);
            if (i == 0 || s < minShare)
                minShare = s;
        }
        const double dp = 0.5 * sum;
        d.dp = finite(dp);
        const double room = 1.0 - minShare;
        if (parts > 1 && room != 0.0 && d.dp)
            d.dpNorm = finite(dp / room);
    }

    std::size_t n = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < parts; ++i) {
        if (fileTokens[i] >= 1) {
            total += static_cast<double>(keywordCounts[i]) / static_cast<double>(fileTokens[i]);
            ++n;
        }
    }
    if (n >= 2) {
        const double mean = total / static_cast<double>(n);
        double squares = 0.0;
        for (std::size_t i = 0; i < parts; ++i) {
            if (fileTokens[i] >= 1) {
                const double dev = static_cast<double>(keywordCounts[i]) / static_cast<double>(fileTokens[i]) - mean;
                squares += dev * dev;
            }
        }
        const double sd = std::sqrt(squares / static_cast<double>(n));
        if (mean != 0.0)
            d.juillandD = finite(1.0 - (sd / mean) / std::sqrt(static_cast<double>(n - 1)));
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
