// Data: buffer ownership, copies and shrinking.
#include "engine/base/Data.h"

#include <cstdlib>
#include <cstring>

#include "engine/platform/Log.h"

namespace eng {

// Manages one malloc buffer and its length. Copies go through copy, which allocates anew, while
// moves and takeBuffer hand over the pointer and empty the source, so one owner frees it.
const Data Data::Null;

Data::Data(const unsigned char* bytes, ssize_t size) {
    // copy ends in clear, which frees _bytes, so the members' null initializers are needed here.
    copy(bytes, size);
}
Data::Data(const Data& other) {
    copy(other._bytes, other._size);
}
Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}
Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    if (this != &other) copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    // Without this test a self-move would free the very buffer it is about to take.
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size) {
    if (!bytes || size <= 0) {
        clear();
        return;
    }
    auto* fresh = static_cast<unsigned char*>(std::malloc(size_t(size)));
    if (!fresh) {
        ENG_LOG("Data: out of memory copying %zd bytes", size);
        // A failed allocation leaves this empty; the old bytes are not kept.
        clear();
        return;
    }
    std::memcpy(fresh, bytes, size_t(size));
    clear();  // only now: bytes may point into the old buffer
    _bytes = fresh;
    _size = size;
}

void Data::fastSet(unsigned char* bytes, ssize_t size) {
    if (bytes == _bytes) {
        // Same buffer handed back: only the size can change, and only downwards.
        if (bytes) setSize(size < 0 ? 0 : size);
        return;
    }
    clear();
    if (!bytes) return;
    // Ownership passes even with no usable size, so the buffer is freed here.
    if (size <= 0) {
        std::free(bytes);
        return;
    }
    _bytes = bytes;
    _size = size;
}

bool Data::setSize(ssize_t size) {
    if (size < 0 || size > _size) {
        ENG_LOG("Data: setSize(%zd) refused, size is %zd (it only shrinks)", size, _size);
        return false;
    }
    // The allocated length is not remembered: after cutting 100 bytes to 60, 80 is refused.
    _size = size;
    return true;
}

void Data::clear() {
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

unsigned char* Data::takeBuffer(ssize_t* size) {
    unsigned char* b = _bytes;
    if (size) *size = _size;
    _bytes = nullptr;
    _size = 0;
    return b;
}

}  // namespace eng
