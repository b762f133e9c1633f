// What every fuzz target does with a check's answer: a problem is a crash, which libFuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline int stopOnProblem(const std::string& problem) {
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
