// UTF-16 as Windows keeps names, to UTF-8 as the tool keeps them. Plain C++,
// so that the host's tests can check it too.
#pragma once

// Writes the UTF-8 form of count UTF-16 units to destination, with a
// terminator, and returns its length in bytes; or -1, with nothing
// promised in destination, when it does not fit in capacity bytes.
//
// A surrogate without its partner (a name Windows can hold but Unicode
// cannot) is written as the three bytes its number would take, which no
// UTF-8 decoder accepts: the name can still be shown, and is refused when
// it is used to open a file, rather than opened as another name.
template <typename Unit>
int EncodeUtf8(const Unit* units, unsigned count, char* destination, unsigned capacity) {
    unsigned length = 0;
    auto put = [&](unsigned byte) {
        if (length + 1 >= capacity) {
            return false;
        }
        destination[length++] = static_cast<char>(byte);
        return true;
    };
    for (unsigned i = 0; i < count; ++i) {
        unsigned code = static_cast<unsigned>(units[i]) & 0xFFFFu;
        const bool high = code >= 0xD800u && code <= 0xDBFFu;
        if (high && i + 1 < count) {
            const unsigned low = static_cast<unsigned>(units[i + 1]) & 0xFFFFu;
            if (low >= 0xDC00u && low <= 0xDFFFu) {
                code = 0x10000u + ((code - 0xD800u) << 10) + (low - 0xDC00u);
                ++i;
            }
        }
        bool fits;
        if (code < 0x80u) {
            fits = put(code);
        } else if (code < 0x800u) {
            fits = put(0xC0u | (code >> 6)) && put(0x80u | (code & 0x3Fu));
        } else if (code < 0x10000u) {
            fits = put(0xE0u | (code >> 12)) && put(0x80u | ((code >> 6) & 0x3Fu)) &&
                   put(0x80u | (code & 0x3Fu));
        } else {
            fits = put(0xF0u | (code >> 18)) && put(0x80u | ((code >> 12) & 0x3Fu)) &&
                   put(0x80u | ((code >> 6) & 0x3Fu)) && put(0x80u | (code & 0x3Fu));
        }
        if (!fits) {
            return -1;
        }
    }
    if (capacity == 0) {
        return -1;
    }
    destination[length] = '\0';
    return static_cast<int>(length);
}

// Text bound for a file or a pipe must be UTF-8 throughout: a lone surrogate
// that EncodeUtf8 wrote (0xED followed by 0xA0 or more) becomes U+FFFD, the
// replacement character, whose UTF-8 form has the same three bytes' length.
inline void ReplaceLoneSurrogates(char* text, unsigned length) {
    for (unsigned i = 0; i + 2 < length; ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xEDu &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0u) {
            text[i] = static_cast<char>(0xEF);
            text[i + 1] = static_cast<char>(0xBF);
            text[i + 2] = static_cast<char>(0xBD);
            i += 2;
        }
    }
}
