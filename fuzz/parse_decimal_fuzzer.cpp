// ParseDecimal on any text (the input up to its first NUL), against a plain
// reading of its rules: blanks (codes 9 to 13 and 32), one optional sign,
// digits up to the first other character, value taken modulo 2^32; and
// DecimalWraps against the digits compared as text with 2147483647.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/command_options.h"

namespace {

std::int32_t Reference(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::uint64_t modulus = 1ull << 32;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = (value * 10 + static_cast<std::uint64_t>(text[at] - '0')) % modulus;
    }
    if (negative) {
        value = (modulus - value) % modulus;
    }
    // Two's complement: the upper half of the range stands for the negatives.
    const auto signedValue = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(value >= modulus / 2 ? signedValue - (1ll << 32) : signedValue);
}

// Whether the digits, without leading zeros, make a number past 2147483647:
// more digits than it has, or as many and greater as text.
bool ReferenceWraps(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13))) {
        ++at;
    }
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    while (at < text.size() && text[at] == '0') {
        ++at;
    }
    std::string digits;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits += text[at];
    }
    const std::string largest = "2147483647";
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string terminated = text.substr(0, text.find('\0'));
    if (ParseDecimal(terminated.c_str()) != Reference(terminated)) {
        std::fprintf(stderr, "broken: ParseDecimal differs from its rules for \"%s\"\n",
                     terminated.c_str());
        std::abort();
    }
    if (DecimalWraps(terminated.c_str()) != ReferenceWraps(terminated)) {
        std::fprintf(stderr, "broken: DecimalWraps differs from its rule for \"%s\"\n",
                     terminated.c_str());
        std::abort();
    }
    return 0;
}
