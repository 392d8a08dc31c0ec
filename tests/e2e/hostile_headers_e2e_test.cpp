// Headers that lie and files cut short, run through the tool itself. Whatever a file claims, the tool reads and
// writes only inside it: each file is either refused with its message and
// left byte for byte as it was, or mirrored exactly in the rows its header
// describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "e2e/tool_runner.h"
#include "support/header_refusals.h"
#include "support/mirror_reference.h"

namespace {

constexpr std::uint32_t kPixelStart = 54 + 1024;

// An 8-bit file of 1,110 bytes: headers, palette and one row of 32 pixels
// that differ from one another, so that any mirroring shows.
Bytes Sheet(int bits = 8) {
    Bytes file = MakeRawBitmap(bits, 32, 256);
    for (std::size_t i = kPixelStart; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return file;
}

Bytes With32(Bytes file, std::size_t offset, std::uint32_t value) {
    PutLe32(file, offset, value);
    return file;
}

Bytes With16(Bytes file, std::size_t offset, std::uint16_t value) {
    PutLe16(file, offset, value);
    return file;
}

Bytes PlanesAndBits(std::uint16_t planes, std::uint16_t bits) {
    return With16(With16(Sheet(), 26, planes), 28, bits);
}

// The 8-bit runs of runBytes in the 32 bytes of the row at start, mirrored.
Bytes ReversedRuns(Bytes file, std::size_t start, std::size_t runBytes) {
    MirrorByBytePairs(file, start, 32, runBytes, false);
    return file;
}

// Every header the checks must refuse (the table the unit tests use too),
// run through the tool: its message after its progress line, and the file
// byte for byte as it was. One run per tile width.
TEST(HostileHeaders, EveryRefusedHeaderIsRefusedUnchanged) {
    std::map<std::vector<std::string>, std::pair<Job, std::vector<FileCase>>> byJob;
    for (const HeaderRefusal& c : HeaderRefusals()) {
        auto& [job, cases] = byJob[JobWords(c.job)];
        job = c.job;
        cases.push_back(Refused(c.name, c.file, RefusalLine(c.refusal, c.job)));
    }
    for (const auto& [words, run] : byJob) {
        SCOPED_TRACE("job " + words.back());
        RunOverFiles(run.second, "*.bmp", run.first);
    }
}

// Headers at the edges of what is accepted: pixels right after the headers
// (the palette is then taken for the row, as the header says), longer
// headers, a narrower image than the row holds, top-down rows, the planes
// and depth of a plain 8-bit sheet. Each is mirrored exactly in the rows
// its header describes.
TEST(HostileHeaders, HeadersAtTheEdgesOfWhatIsAcceptedAreMirroredAsTheySay) {
    const Bytes sheet = Sheet();
    const auto offset = [&](std::uint32_t value) { return With32(sheet, 10, value); };
    const Bytes narrower = With32(sheet, 18, 24);
    Bytes narrowerAfter = narrower;
    MirrorByBytePairs(narrowerAfter, kPixelStart, 24, 8, false);
    RunOverFiles(
        {
            Accepted("o-after-headers.bmp", offset(54), ReversedRuns(offset(54), 54, 8)),
            Accepted("o-right.bmp", sheet, ReversedRuns(sheet, kPixelStart, 8)),
            Accepted("h-v4.bmp", With32(With32(sheet, 14, 108), 10, kPixelStart),
                     ReversedRuns(With32(sheet, 14, 108), kPixelStart, 8)),
            Accepted("w-24.bmp", narrower, narrowerAfter),
            Accepted("y-top-down.bmp", With32(sheet, 22, 0xFFFFFFFFu),
                     ReversedRuns(With32(sheet, 22, 0xFFFFFFFFu), kPixelStart, 8)),
            Accepted("d-8-planes-1.bmp", PlanesAndBits(1, 8),
                     ReversedRuns(PlanesAndBits(1, 8), kPixelStart, 8)),
        },
        "*.bmp", "8");
}

// The header fields a short file lacks read as zero: a file that passes the
// signature and size check then has no planes.
TEST(HostileHeaders, FilesCutShortAreRefusedUnchanged) {
    std::vector<FileCase> files = {
        Refused("00.bmp", {}, FailureLine(kMappingObjectFailedMessage, SystemError::EmptyFile))};
    for (const HeaderRefusal& c : ShortFiles()) {
        files.push_back(Refused(c.name, c.file, RefusalLine(c.refusal, c.job)));
    }
    RunOverFiles(files, "*.bmp", "8");
}

}  // namespace
