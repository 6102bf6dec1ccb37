// The logarithm and the significance threshold behind every figure, on the
// platform the engine runs on. Linux and Windows must give the same bits: the
// test prints digests of a few million results, which scripts/cross-windows
// compares between the two builds, and checks what each side can check alone.
//
//   tst_platform_math [count]     count: arguments per range (default 1,000,000)

#include "Check.h"

#include "engine/stats/Threshold.h"
#include "engine/stats/math/PortableMath.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::uint64_t bits(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double fromBits(std::uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

struct Digest
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    void add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    std::string hex() const
    {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

struct Rng
{
    std::uint64_t s;
    std::uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// Distance in units in the last place between two finite doubles of one sign.
std::uint64_t ulps(double a, double b)
{
    const std::uint64_t x = bits(a), y = bits(b);
    return x > y ? x - y : y - x;
}

// The arguments: ratios o/e as the keyness sees them (2^-40 to 2^40), values
// near 1 (the separate branch of log), counts, and any positive double.
std::vector<double> arguments(std::size_t perRange)
{
    std::vector<double> xs;
    xs.reserve(4 * perRange + 64);
    Rng rng{0x9e3779b97f4a7c15ull};
    for (std::size_t i = 0; i < perRange; ++i) {
        const std::uint64_t exponent = 1023 - 40 + rng.next() % 81;
        xs.push_back(fromBits((rng.next() & 0x000fffffffffffffull) | exponent << 52));
    }
    for (std::size_t i = 0; i < perRange; ++i)
        xs.push_back(1.0 + (static_cast<double>(rng.next() >> 11) * 0x1p-53 - 0.5) / 8.0);
    for (std::size_t i = 0; i < perRange; ++i) {
        const double o = static_cast<double>(rng.next() % 1000000 + 1);
        const double e = static_cast<double>(rng.next() % 100000000 + 1) / 997.0;
        xs.push_back(o / e);
    }
    for (std::size_t i = 0; i < perRange; ++i) {
        const double x = fromBits(rng.next() & 0x7fefffffffffffffull);
        xs.push_back(x > 0.0 ? x : 1.0);
    }
    for (const double x : {1.0, 2.0, 0.5, 10.0, DBL_MIN, DBL_MAX, std::numeric_limits<double>::denorm_min(),
                           std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)})
        xs.push_back(x);
    return xs;
}

void checkKnownValues()
{
    using velmora::portableLog;
    // Correctly rounded values, as any accurate log gives them.
    CHECK(bits(portableLog(1.0)) == bits(0.0));
    CHECK_EQ(portableLog(2.0), 0x1.62e42fefa39efp-1);
    CHECK_EQ(portableLog(0.5), -0x1.62e42fefa39efp-1);
    CHECK_EQ(portableLog(10.0), 0x1.26bb1bbb55516p+1);
    CHECK_EQ(portableLog(DBL_MAX), 0x1.62e42fefa39efp+9);
    CHECK_EQ(portableLog(std::numeric_limits<double>::denorm_min()), -0x1.74385446d71c3p+9);
    CHECK(std::isinf(portableLog(std::numeric_limits<double>::infinity())));
    CHECK_EQ(velmora::portableLogPlain(2.0), 0x1.62e42fefa39efp-1);
}

void checkLogSweep(const std::vector<double>& xs)
{
    Digest chosen, plain;
    std::size_t variantsDiffer = 0, worseThanOneUlp = 0;
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
    std::size_t glibcDiffers = 0;
#endif
    for (const double x : xs) {
        const double a = velmora::portableLog(x);
        const double b = velmora::portableLogPlain(x);
        chosen.add(bits(a));
        plain.add(bits(b));
        if (bits(a) != bits(b)) {
            ++variantsDiffer;
            if (ulps(a, b) > 1)
                ++worseThanOneUlp;
        }
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
        // glibc's log is the same code: today's Linux figures must not move.
        if (bits(a) != bits(std::log(x)))
            ++glibcDiffers;
#endif
    }
    std::printf("log arguments: %zu\n", xs.size());
    std::printf("log variant: %s\n", velmora::portableLogUsesFma() ? "fma" : "plain");
    std::printf("log digest (chosen variant): %s\n", chosen.hex().c_str());
    std::printf("log digest (plain variant): %s\n", plain.hex().c_str());
    std::printf("log variants differ on: %zu\n", variantsDiffer);
    // The two variants round differently only rarely, and by one unit at most.
    CHECK_EQ(worseThanOneUlp, std::size_t(0));
    CHECK(variantsDiffer * 10000 < xs.size());
#if !defined(__clang__) // clang builds take the C library's log
    if (!velmora::portableLogUsesFma())
        CHECK_EQ(variantsDiffer, std::size_t(0));
#endif
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
    std::printf("log differs from glibc's on: %zu\n", glibcDiffers);
    CHECK_EQ(glibcDiffers, std::size_t(0));
#endif
}

// Every threshold label over a sweep of type counts (the Bonferroni labels
// divide by it): the quantile goes through Boost.Math and the C library's
// functions, so its bits are compared between the platforms by digest.
void checkThresholdSweep(std::size_t perRange)
{
    const char* labels[] = {
        "0.05 + Bonferroni",   "0.05",   "0.01 + Bonferroni", "0.01",    "0.001 + Bonferroni", "0.001",
        "0.0001 + Bonferroni", "0.0001", "0.00001",           "0.000001"};
    std::vector<std::size_t> counts;
    const std::size_t dense = perRange / 20 + 1;
    for (std::size_t n = 1; n <= dense; ++n)
        counts.push_back(n);
    for (double n = double(dense); n < 1e13; n *= 1.01)
        counts.push_back(static_cast<std::size_t>(n));
    Digest d;
    std::size_t values = 0;
    for (const char* label : labels) {
        const bool bonferroni = std::strstr(label, "Bonferroni") != nullptr;
        double previous = 0.0;
        for (const std::size_t n : counts) {
            const std::optional<double> t = velmora::resolveThreshold(label, n);
            if (!t) {
                CHECK(t.has_value());
                continue;
            }
            d.add(bits(*t));
            ++values;
            // More types, a smaller tail probability, a higher threshold.
            if (bonferroni)
                CHECK(*t >= previous);
            previous = *t;
            if (!bonferroni)
                break;
        }
    }
    std::printf("threshold values: %zu\n", values);
    std::printf("threshold digest: %s\n", d.hex().c_str());
    // The textbook critical values of chi-squared with one degree of freedom.
    CHECK(std::fabs(*velmora::resolveThreshold("0.05", 7) - 3.841458820694124) < 1e-12);
    CHECK(std::fabs(*velmora::resolveThreshold("0.01", 7) - 6.634896601021214) < 1e-12);
    CHECK(std::fabs(*velmora::resolveThreshold("0.001", 7) - 10.827566170662733) < 1e-12);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t perRange = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    checkKnownValues();
    checkLogSweep(arguments(perRange));
    checkThresholdSweep(perRange);
    const int n = platformtest::failures();
    std::printf("%s\n", n ? "FAILED" : "PASSED");
    return n;
}
