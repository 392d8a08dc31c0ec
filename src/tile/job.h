// What the run does to every file it takes: the transform and its
// parameters, read once from the command line and handed as one record to
// the walk, the checks, the engine and the reports that name them. A new
// transform is a new kind here, with its parameters beside the width.
#pragma once

#include <cstdint>

enum class Transform {
    MirrorTiles,  // every tile's pixels left for right, where the tile stands
};

struct Job {
    Transform transform;
    std::int32_t tileWidth;  // pixels; the run's are at least 2
};

// The job of mirroring tiles of the given width.
constexpr Job MirrorTilesJob(std::int32_t tileWidth) {
    return Job{Transform::MirrorTiles, tileWidth};
}
