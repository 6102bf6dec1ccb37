#pragma once

// A minimal check for the Qt-free tests: each failed check prints where and
// what, and the program's exit status is the number of failures.

#include <iostream>
#include <sstream>
#include <string>

namespace platformtest {

inline int& failures()
{
    static int n = 0;
    return n;
}

inline void fail(const char* file, int line, const std::string& what)
{
    ++failures();
    std::cerr << file << ":" << line << ": FAIL: " << what << "\n";
}

template <typename A, typename B>
void checkEqual(const A& a, const B& b, const char* as, const char* bs, const char* file, int line)
{
    if (a == b)
        return;
    std::ostringstream s;
    s << as << " == " << bs << "\n    actual:   " << a << "\n    expected: " << b;
    fail(file, line, s.str());
}

} // namespace platformtest

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            platformtest::fail(__FILE__, __LINE__, #cond);                                                             \
    } while (0)
#define CHECK_EQ(a, b) platformtest::checkEqual((a), (b), #a, #b, __FILE__, __LINE__)
