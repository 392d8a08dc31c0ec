/*
 * Hands out slots of one static table and turns their addresses into handles and back. A slot's
 * kind says whether it is in use: AcquireObject takes the first Free one, and ReleaseObject makes
 * it Free again. Lookups check the address before they touch the slot.
 */
#include "platform/posix/handles.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Three standard streams, and room for more than the tool ever holds at once
// (a search, a file, its mapping and its view).
constexpr std::size_t kObjectCount = 32;

// The other 29 entries are zeroed, and Free is the first enumerator, so they start out available.
LayerObject objects[kObjectCount] = {
    {ObjectKind::Stream, 0, false, 0, nullptr, nullptr},
    {ObjectKind::Stream, 1, false, 0, nullptr, nullptr},
    {ObjectKind::Stream, 2, false, 0, nullptr, nullptr},
};

}  // namespace

LayerObject* AcquireObject(ObjectKind kind) {
    for (LayerObject& object : objects) {
        if (object.kind == ObjectKind::Free) {
            // Assigning the whole object also resets the fields not listed here, so nothing of the
            // slot's previous use remains.
            object = LayerObject{kind, -1, false, 0, nullptr, nullptr};
            return &object;
        }
    }
    SetLastError(static_cast<DWORD>(EMFILE));
    return nullptr;
}

// Closes and frees nothing: the caller does that first, since the descriptor and pointers are lost
// here.
void ReleaseObject(LayerObject* object) {
    *object = LayerObject{ObjectKind::Free, -1, false, 0, nullptr, nullptr};
}

LayerObject* ObjectOf(HANDLE handle) {
    // A handle is the address of its object: one of the table's, or none.
    const auto first = reinterpret_cast<std::uintptr_t>(objects);
    const auto at = reinterpret_cast<std::uintptr_t>(handle);
    // The lower bound comes first because the unsigned subtraction would wrap below it.
    if (at < first || (at - first) % sizeof(LayerObject) != 0 ||
        (at - first) / sizeof(LayerObject) >= kObjectCount) {
        return nullptr;
    }
    LayerObject& object = objects[(at - first) / sizeof(LayerObject)];
    return object.kind != ObjectKind::Free ? &object : nullptr;
}

LayerObject* ObjectOfKind(HANDLE handle, ObjectKind kind) {
    LayerObject* object = ObjectOf(handle);
    if (object == nullptr || object->kind != kind) {
        SetLastError(static_cast<DWORD>(EBADF));
        return nullptr;
    }
    return object;
}

LayerObject* ViewAt(const void* address) {
    for (LayerObject& object : objects) {
        if (object.kind == ObjectKind::View && object.address == address) {
            return &object;
        }
    }
    return nullptr;
}

HANDLE HandleOf(LayerObject* object) {
    return object;
}

HANDLE StreamHandle(int fd) {
    // A released stream slot may since hold another kind of object, so the index alone proves
    // nothing.
    if (fd < 0 || fd > 2 || objects[fd].kind != ObjectKind::Stream) {
        SetLastError(static_cast<DWORD>(EBADF));
        return INVALID_HANDLE_VALUE;
    }
    return &objects[fd];
}

void SetLastErrorFromErrno() {
    SetLastError(static_cast<DWORD>(errno));
}

std::int64_t ReadAll(int fd, void* destination, std::size_t count, std::int64_t offset) {
    auto* to = static_cast<unsigned char*>(destination);
    std::size_t copied = 0;
    while (copied < count) {
        // With count 100 at offset 50, a first read of 30 leaves 70 to read at 80.
        const ssize_t got = offset < 0 ? ::read(fd, to + copied, count - copied)
                                       : pread(fd, to + copied, count - copied,
                                               static_cast<off_t>(offset) + static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        copied += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(copied);
}
