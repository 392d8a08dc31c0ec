// Whether a name matches a wildcard pattern by Windows' own rules. Windows
// matches a pattern against a file's 8.3 short name as well as its long
// one, so "*.bmp" also finds "sprites.bmp~" (short name SPRITE~1.BMP): the
// layer tests each found name again, by its long name alone. Plain C++, so
// that the host's tests can check it too.
#pragma once

namespace long_name_match {

// The wildcards of a pattern once Windows has read it (the system turns a
// pattern's "?", a "*" before a dot, and a "." before a wildcard or at the
// end into these before it searches):
//   DosStar      "*" before a dot: any characters, but not the name's last dot
//   DosQuestion  "?": one character other than a dot, or none at a dot or the end
//   DosDot       "." before a wildcard or at the end: a dot, or nothing at the end
//   Star         "*" elsewhere: any characters
enum class Token { Literal, Star, DosStar, DosQuestion, DosDot };

template <typename Unit>
Token TokenAt(const Unit* pattern, unsigned at) {
    const Unit unit = pattern[at];
    const Unit next = pattern[at + 1];
    if (unit == '?') {
        return Token::DosQuestion;
    }
    if (unit == '*') {
        return next == '.' ? Token::DosStar : Token::Star;
    }
    if (unit == '.' && (next == '?' || next == '*' || next == 0)) {
        return Token::DosDot;
    }
    return Token::Literal;
}

template <typename Unit>
unsigned Length(const Unit* text) {
    unsigned length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

}  // namespace long_name_match

// The longest pattern the rule takes; a file's name is at most 255 units,
// and a longer pattern, which no search accepts, matches nothing.
constexpr unsigned LongNamePatternLimit = 512;

// True when name, as it stands, matches the pattern (its last part, without
// a directory). sameUnit(a, b) says whether two units are the same letter
// to the file system (which ignores case).
//
// The pattern is read as a set of states, one per position, that every unit
// of the name moves forward: no backtracking, so no pattern can make it slow.
template <typename Unit, typename SameUnit>
bool MatchesLongName(const Unit* pattern, const Unit* name, SameUnit sameUnit) {
    using long_name_match::Token;
    const unsigned patternLength = long_name_match::Length(pattern);
    if (patternLength >= LongNamePatternLimit) {
        return false;
    }
    const unsigned nameLength = long_name_match::Length(name);
    // The name's last dot, which DosStar never takes.
    unsigned lastDot = nameLength;
    for (unsigned i = 0; i < nameLength; ++i) {
        if (name[i] == '.') {
            lastDot = i;
        }
    }
    // active[p]: the name so far can have taken the pattern up to p.
    bool active[LongNamePatternLimit + 1] = {};
    bool next[LongNamePatternLimit + 1];
    active[0] = true;
    for (unsigned at = 0;; ++at) {
        const bool atEnd = at == nameLength;
        const Unit unit = atEnd ? Unit(0) : name[at];
        // Steps that take nothing of the name; they only go forward, so one
        // pass in order finds them all.
        for (unsigned p = 0; p < patternLength; ++p) {
            if (!active[p]) {
                continue;
            }
            const Token token = long_name_match::TokenAt(pattern, p);
            if (token == Token::Star || token == Token::DosStar ||
                (token == Token::DosQuestion && (atEnd || unit == '.')) ||
                (token == Token::DosDot && atEnd)) {
                active[p + 1] = true;
            }
        }
        if (atEnd) {
            return active[patternLength];
        }
        for (unsigned p = 0; p <= patternLength; ++p) {
            next[p] = false;
        }
        for (unsigned p = 0; p < patternLength; ++p) {
            if (!active[p]) {
                continue;
            }
            switch (long_name_match::TokenAt(pattern, p)) {
                case Token::Star:
                    next[p] = true;
                    break;
                case Token::DosStar:
                    if (at != lastDot) {
                        next[p] = true;
                    }
                    break;
                case Token::DosQuestion:
                    if (unit != '.') {
                        next[p + 1] = true;
                    }
                    break;
                case Token::DosDot:
                    if (unit == '.') {
                        next[p + 1] = true;
                    }
                    break;
                case Token::Literal:
                    if (sameUnit(pattern[p], unit)) {
                        next[p + 1] = true;
                    }
                    break;
            }
        }
        for (unsigned p = 0; p <= patternLength; ++p) {
            active[p] = next[p];
        }
    }
}
