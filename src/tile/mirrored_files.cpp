#include "tile/mirrored_files.h"

#include "platform/c_functions.h"
#include "platform/paths.h"

struct Slot {
    FileIdentity identity;
    std::size_t name;  // offset of its name in names; 0 for an unused slot
};

namespace {

constexpr std::size_t kFirstCapacity = 1024;

// The birth time is left out of the hash but compared by SameIdentity, so a reused file number
// probes from the same slot and still counts as another file.
std::size_t Hash(const FileIdentity& identity) {
    // Inode numbers are dense; multiplying spreads them over the table.
    std::uint64_t key = (static_cast<std::uint64_t>(identity.indexHigh) << 32) | identity.indexLow;
    key ^= static_cast<std::uint64_t>(identity.volume) * 0x9E3779B97F4A7C15ull;
    key *= 0xFF51AFD7ED558CCDull;
    // Multiplying carries bits upwards only, while SlotFor keeps the low ones, so the high bits
    // are folded down.
    return static_cast<std::size_t>(key ^ (key >> 29));
}

void* Allocate(std::size_t bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void Free(void* block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

Slot* SlotFor(Slot* slots, std::size_t capacity, const FileIdentity& identity) {
    std::size_t at = Hash(identity) & (capacity - 1);
    while (slots[at].name != 0 && !SameFile(slots[at].identity, identity)) {
        at = (at + 1) & (capacity - 1);
    }
    return &slots[at];
}

// Keeps the table at most half full.
bool GrowSlots(MirroredFiles* files) {
    // With 1024 slots, the 512th file still fits (512 * 2 = 1024); the 513th doubles the table.
    if ((files->used + 1) * 2 <= files->capacity) {
        return true;
    }
    const std::size_t capacity = files->capacity == 0 ? kFirstCapacity : files->capacity * 2;
    auto* slots = static_cast<Slot*>(Allocate(capacity * sizeof(Slot)));
    if (slots == nullptr) {
        return false;
    }
    memset(slots, 0, capacity * sizeof(Slot));
    // A slot's place depends on the capacity, so each entry is probed for afresh.
    for (std::size_t i = 0; i < files->capacity; ++i) {
        if (files->slots[i].name != 0) {
            *SlotFor(slots, capacity, files->slots[i].identity) = files->slots[i];
        }
    }
    Free(files->slots);
    files->slots = slots;
    files->capacity = capacity;
    return true;
}

bool GrowNames(MirroredFiles* files, std::size_t length) {
    // Offset 0 stays unused: it marks an unused slot.
    const std::size_t needed = (files->namesUsed == 0 ? 1 : files->namesUsed) + length;
    if (needed <= files->namesCapacity) {
        return true;
    }
    std::size_t capacity = files->namesCapacity == 0 ? 16384 : files->namesCapacity * 2;
    // One doubling may not hold a very long name.
    while (capacity < needed) {
        capacity *= 2;
    }
    auto* names = static_cast<char*>(Allocate(capacity));
    if (names == nullptr) {
        return false;
    }
    if (files->namesUsed != 0) {
        memcpy(names, files->names, files->namesUsed);
    } else {
        names[0] = '\0';
        files->namesUsed = 1;
    }
    Free(files->names);
    files->names = names;
    files->namesCapacity = capacity;
    return true;
}

}  // namespace

bool IdentityOf(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return false;
    }
    const FILETIME born = CreationTimeTellsFiles ? information.ftCreationTime : FILETIME{};
    *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                 information.nFileIndexLow, born.dwHighDateTime, born.dwLowDateTime};
    return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow &&
           a.bornHigh == b.bornHigh && a.bornLow == b.bornLow;
}

// The name returned lies in the block that GrowNames may replace, so it is good only until room is
// next made.
const char* FindMirrored(const MirroredFiles& files, const FileIdentity& identity) {
    if (files.capacity == 0) {
        return nullptr;
    }
    const Slot* slot = SlotFor(files.slots, files.capacity, identity);
    return slot->name != 0 ? files.names + slot->name : nullptr;
}

bool MakeRoomToRemember(MirroredFiles* files, const char* name) {
    if (!GrowSlots(files) || !GrowNames(files, strlen(name) + 1)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void RememberMirrored(MirroredFiles* files, const FileIdentity& identity, const char* name) {
    const std::size_t length = strlen(name) + 1;
    Slot* slot = SlotFor(files->slots, files->capacity, identity);
    // A file already remembered keeps its first name.
    if (slot->name != 0) {
        return;
    }
    memcpy(files->names + files->namesUsed, name, length);
    *slot = {identity, files->namesUsed};
    files->namesUsed += length;
    ++files->used;
}

void ForgetMirrored(MirroredFiles* files) {
    Free(files->slots);
    Free(files->names);
    *files = {};
}
