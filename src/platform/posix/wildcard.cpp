#include "platform/posix/wildcard.h"

bool MatchesWildcard(const char* pattern, const char* name) {
    if (name[0] == '.' && pattern[0] != '.') {
        return false;
    }
    // On a mismatch, let the latest '*' take one more character and retry
    // from there; earlier stars never need to take more (linear backtracking).
    const char* afterStar = nullptr;
    const char* starTakenUpTo = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            afterStar = ++pattern;
            starTakenUpTo = name;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (afterStar != nullptr) {
            pattern = afterStar;
            name = ++starTakenUpTo;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

bool HasWildcard(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text == '*' || *text == '?') {
            return true;
        }
    }
    return false;
}
