// A tiny check helper for the Wine tests: every failed check prints where and
// what, and the program's exit status says whether all passed.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace wintest {

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline bool Check(bool ok, const char* what, const char* file, int line) {
    if (!ok) {
        ++Failures();
        std::printf("%s:%d: check failed: %s\n", file, line, what);
    }
    return ok;
}

template <class A, class B>
bool CheckEqual(const A& actual, const B& expected, const char* what, const char* file, int line) {
    if (actual == expected) return true;
    ++Failures();
    std::ostringstream text;
    text << file << ":" << line << ": " << what << "\n    actual:   " << actual << "\n    expected: " << expected;
    std::printf("%s\n", text.str().c_str());
    return false;
}

}  // namespace wintest

#define CHECK(condition) ::wintest::Check((condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) ::wintest::CheckEqual((actual), (expected), #actual, __FILE__, __LINE__)
