// The engine: checks a mapped bitmap and mirrors its tiles in place.
#pragma once

#include <cstdint>

// view: the writable bytes of the whole file; size: its length; tileWidth:
// pixels, even and at least 2. Returns true when the file passed the checks
// (whether or not a byte changed); false after its rejection was reported,
// with nothing written.
bool FlipTiles(unsigned char* view, std::uint32_t size, std::int32_t tileWidth);
