// Data: an owned byte buffer (whole-file reads, decoded images, deciphered assets).
#pragma once

#include <sys/types.h>

namespace eng {

class Data {
public:
    static const Data Null;

    Data() = default;
    Data(const unsigned char* bytes, ssize_t size);  // copies
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }
    // No bytes, or a size of 0.
    bool isNull() const { return _bytes == nullptr || _size == 0; }

    // Copies the bytes (which may lie inside this buffer); null or a size <= 0 clears.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes ownership of a buffer from malloc, freed with free().
    void fastSet(unsigned char* bytes, ssize_t size);
    // Shrinks in place, the buffer kept (cutting a trailer). Growing or a negative size is refused.
    bool setSize(ssize_t size);
    void clear();
    // Hands the buffer to the caller (to free()) and leaves this empty.
    unsigned char* takeBuffer(ssize_t* size);

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

}  // namespace eng
