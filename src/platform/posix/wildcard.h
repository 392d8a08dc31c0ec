// Wildcard matching for the last component of a search pattern.
#pragma once

// True when name matches pattern, where '*' stands for any run of characters
// and '?' for any one character, compared byte for byte. As in the shells of
// this system, a name that begins with a dot is matched only by a pattern
// that begins with one.
bool MatchesWildcard(const char* pattern, const char* name);

// True when the text holds '*' or '?'.
bool HasWildcard(const char* text);
