#include "tile/mirrored_copies.h"

#include "platform/c_functions.h"
#include "platform/output_folder.h"
#include "platform/paths.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/bitmap_checks.h"
#include "tile/file_hold.h"
#include "tile/flip_tiles.h"
#include "tile/mapped_file.h"

namespace {

// Whether the copy may take name in the output folder: nothing stands
// there, or what does is neither the sheet itself nor a copy this run made
// of another sheet. False after saying why not.
bool MayTakeName(MatchWalk* walk, const FileIdentity& sheet, const char* name, const char* path,
                 const char* outputPath) {
    HANDLE there = INVALID_HANDLE_VALUE;
    if (!LookAtOutputUtf8(*walk->output, name, &there)) {
        ReportFailure(texts::kCannotWriteReport, outputPath);
        return false;
    }
    if (there == INVALID_HANDLE_VALUE) {
        return true;
    }
    FileIdentity identity{};
    if (!IdentityOf(there, &identity)) {
        ReportFailure(texts::kCannotWriteReport, outputPath);
        CloseHandle(there);
        return false;
    }
    CloseHandle(there);
    // By identity, not by name: the folder may be the sheet's by another
    // path (a link, "." for the folder typed), or hold a second name of it.
    if (SameFile(identity, sheet)) {
        ReportFailureWithCode(NO_ERROR, texts::kOutputIsTheSheetReport, outputPath, path);
        return false;
    }
    // Two sheets whose names the output folder's file system takes for one
    // (it ignores case): the second copy would silently replace the first.
    if (const char* earlier = FindMirrored(walk->written, identity)) {
        JoinMatchPath(walk->pattern, earlier, walk->paths->first);
        ReportFailureWithCode(NO_ERROR, texts::kOutputWrittenReport, outputPath,
                              walk->paths->first);
        return false;
    }
    return true;
}

// Makes the copy of the accepted sheet and puts it in its place: true with
// *written the copy's identity, or false after saying why not, with the
// output folder as it was.
bool WriteCopy(MatchWalk* walk, const MappedFile& sheet, const PixelRows& rows, const char* name,
               const char* outputPath, FileIdentity* written) {
    char copyName[CopyNameCapacity];
    const HANDLE copy = CreateCopyUtf8(*walk->output, copyName);
    if (copy == INVALID_HANDLE_VALUE) {
        ReportFailure(texts::kCannotWriteReport, outputPath);
        return false;
    }
    // Where the sheet could not be held alone, a program that takes no lock
    // may have written it while it was read: such a copy would be parts of
    // two versions, and is given up.
    if (!WriteTurnedCopy(ViewOf(sheet), rows, walk->buffer, copy) ||
        !StillAsMeasured(sheet.file, sheet.measure) || !IdentityOf(copy, written)) {
        ReportFailure(texts::kCannotWriteReport, outputPath);
        DiscardCopyUtf8(*walk->output, copy, copyName);
        return false;
    }
    if (!PutCopyInPlaceUtf8(*walk->output, copy, copyName, name)) {
        ReportFailure(texts::kCannotWriteReport, outputPath);
        return false;
    }
    return true;
}

// The sheet opened to read, checked, and its copy written (in a dry run,
// where it would go said): true; false after saying why not.
bool CopySheet(MatchWalk* walk, HANDLE match, const char* name, const char* path,
               const char* outputPath) {
    if (!MakeRoomToRemember(&walk->written, name)) {
        ReportFailure(texts::kCannotOpenReport, path);
        return false;
    }
    MappedFile sheet;
    if (!OpenSheetToCopy(match, path, &sheet)) {
        return false;
    }
    if (!MakeRowBuffer(&walk->buffer)) {
        ReportFailure(texts::kMappingFailedReport);
        CloseMappedFile(&sheet, false);
        return false;
    }
    PixelRows rows;
    bool copied = CheckSourceOfCopy(ViewOf(sheet), walk->job, walk->buffer, &rows);
    if (copied && walk->dryRun) {
        PrintWouldTurnLine(walk->job, outputPath);
    } else if (copied) {
        FileIdentity written{};
        copied = WriteCopy(walk, sheet, rows, name, outputPath, &written);
        if (copied) {
            RememberMirrored(&walk->written, written, name);
        }
    }
    CloseMappedFile(&sheet, false);
    return copied;
}

}  // namespace

Verdict CopyOpenMatch(MatchWalk* walk, HANDLE match, const char* name, const char* path) {
    char (&outputPath)[PathCapacity] = walk->paths->output;
    if (!JoinFolderAndName(walk->output->path, name, outputPath)) {
        ReportFailureWithCode(ERROR_FILENAME_EXCED_RANGE, texts::kCannotWriteReport, name);
        return Verdict::Refused;
    }
    FileIdentity sheet{};
    if (!IdentityOf(match, &sheet)) {
        ReportFailure(texts::kCannotOpenReport, path);
        return Verdict::Refused;
    }
    if (!MayTakeName(walk, sheet, name, path, outputPath)) {
        return Verdict::Refused;
    }
    if (walk->dryRun) {
        return CopySheet(walk, match, name, path, outputPath) ? Verdict::Mirrored
                                                              : Verdict::Refused;
    }
    // Held from the sheet's open until its copy has its name or is gone.
    const FileHold hold;
    return CopySheet(walk, match, name, path, outputPath) ? Verdict::Mirrored : Verdict::Refused;
}
