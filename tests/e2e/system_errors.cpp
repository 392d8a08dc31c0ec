#include "e2e/system_errors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "e2e/output_matching.h"
#include "e2e/processes.h"
#include "e2e/tool_settings.h"
#include "support/expected_output.h"

namespace {

struct Codes {
    SystemError error;
    int posix;    // our layer's code: the errno value, or one of its own
    int windows;  // the Win32 error code
};

// Our layer's text for a code: the C library's, but for a file another
// program holds, which the layer words as Windows does.
std::string PosixText(int code) {
    if (code == 0x20000020) {
        return "File in use by another program";
    }
    if (code == 0x20000021) {
        return "Not opened: without /proc it cannot be opened safely";
    }
    return std::strerror(code);
}

constexpr Codes kCodes[] = {
    {SystemError::NoSuchFile, ENOENT, 2},          // ERROR_FILE_NOT_FOUND
    {SystemError::NoSuchDirectory, ENOENT, 3},     // ERROR_PATH_NOT_FOUND
    {SystemError::IsDirectory, EISDIR, 5},         // ERROR_ACCESS_DENIED
    {SystemError::NotADirectory, ENOTDIR, 267},    // ERROR_DIRECTORY
    {SystemError::EmptyFile, EINVAL, 1006},        // ERROR_FILE_INVALID
    {SystemError::InUse, 0x20000020, 32},          // ERROR_SHARING_VIOLATION
    {SystemError::ReadOnly, EACCES, 5},            // ERROR_ACCESS_DENIED
    {SystemError::TooLarge, EFBIG, 223},           // ERROR_FILE_TOO_LARGE
    {SystemError::NoAddressSpace, ENOMEM, 8},      // ERROR_NOT_ENOUGH_MEMORY
    {SystemError::DiskFull, ENOSPC, 112},          // ERROR_DISK_FULL
    {SystemError::InvalidName, EINVAL, 123},       // ERROR_INVALID_NAME
    {SystemError::NameTooLong, ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
    {SystemError::IoError, EIO, 1117},             // ERROR_IO_DEVICE
    {SystemError::QuotaExceeded, EDQUOT, 1295},    // ERROR_DISK_QUOTA_EXCEEDED
    {SystemError::NotRegular, EOPNOTSUPP, 50},     // ERROR_NOT_SUPPORTED
    {SystemError::NotPermitted, EPERM, 5},         // ERROR_ACCESS_DENIED
    {SystemError::Replaced, ESTALE, 1006},         // ERROR_FILE_INVALID
    {SystemError::NoSafeReopen, 0x20000021, 5},    // (Linux only)
};

const Codes& CodesOf(SystemError error) {
    for (const Codes& codes : kCodes) {
        if (codes.error == error) {
            return codes;
        }
    }
    ADD_FAILURE() << "no codes for error " << static_cast<int>(error);
    return kCodes[0];
}

// Windows' own text for a code, in UTF-8 as the tool writes it there; asked of
// the probe once per code and language (wine words its texts in LANG's).
std::string WindowsText(int code) {
    static std::map<std::pair<int, std::string>, std::string> known;
    const char* lang = std::getenv("LC_ALL");
    const std::pair<int, std::string> key(code, lang != nullptr ? lang : "");
    const auto found = known.find(key);
    if (found != known.end()) {
        return found->second;
    }
    std::vector<std::string> words = CommandWords("KESTROVA_PROBE", nullptr);
    if (words.empty()) {
        ADD_FAILURE() << "KESTROVA_PROBE must name the Windows test probe "
                         "(or set KESTROVA_SYSTEM_TEXTS=any)";
        return "";
    }
    words.push_back("text");
    words.push_back(std::to_string(code));
    const Started probe = Start(words, std::filesystem::temp_directory_path(),
                                OutputMode::Captured, RunAs::Caller, false);
    std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
    if (probe.output >= 0) {
        close(probe.output);
    }
    const int status = probe.pid > 0 ? Wait(probe.pid) : -1;
    // Status 1 is the probe's word for "the system has no text for it".
    if (status != 0 && status != 1) {
        ADD_FAILURE() << "the probe failed with status " << status;
    }
    known[key] = text;
    return text;
}

}  // namespace

std::string FailureLine(const std::string& message, SystemError error) {
    if (AnySystemText()) {
        return message + kAnyText + LineEnd();
    }
    if (!ToolIsWindows()) {
        // Our layer's texts are the C library's, and the line ends with LF.
        return message + PosixText(CodesOf(error).posix) + LineEnd();
    }
    // The report drops the last two characters: the CR LF of the system's
    // text, or the ": " of the message when the system has no text.
    std::string line = message + WindowsText(CodesOf(error).windows);
    line.resize(line.size() >= 2 ? line.size() - 2 : 0);
    return line + LineEnd();
}
