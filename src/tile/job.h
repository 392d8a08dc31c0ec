// What the run does to every file it takes: the transform and its
// parameters, read once from the command line and handed as one record to
// the walk, the checks, the engine and the reports that name them. A new
// transform is a new kind here, with its parameters beside the size.
#pragma once

#include <cstdint>

enum class Transform {
    MirrorTiles,  // every tile's pixels left for right, where the tile stands
    FlipTiles,    // every tile's rows top to bottom, where the tile stands
    TurnTiles,    // both at once: every tile turned half around
};

struct Job {
    Transform transform;
    std::int32_t tileWidth;   // pixels; the run's are at least 2
    std::int32_t tileHeight;  // rows; 0 where none was given (the mirror needs none)
};

// The job of mirroring tiles of the given width (and height, where given:
// the sheet's height must then be whole tiles of it too).
constexpr Job MirrorTilesJob(std::int32_t tileWidth, std::int32_t tileHeight = 0) {
    return Job{Transform::MirrorTiles, tileWidth, tileHeight};
}
