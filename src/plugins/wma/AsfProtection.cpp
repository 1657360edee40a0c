#include "AsfProtection.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexilwma {

namespace {

// GUIDs as they are stored in the file (the first three fields little-endian).
constexpr unsigned char kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kContentEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                  0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr unsigned char kExtendedContentEncryption[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                          0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
// The header object: GUID, 64-bit size, 32-bit object count, two reserved bytes.
constexpr std::size_t kHeaderPrefix = 30;
// An object: GUID and 64-bit size.
constexpr std::size_t kObjectPrefix = 24;
// Real headers are far smaller; a claimed size beyond this is not read.
constexpr std::uint64_t kMaxHeaderBytes = 16u << 20;

std::uint64_t LittleEndian64(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool IsDrmProtected(const char* path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    unsigned char prefix[kHeaderPrefix];
    if (std::fread(prefix, 1, sizeof prefix, file.get()) != sizeof prefix) return false;
    if (std::memcmp(prefix, kHeaderObject, 16) != 0) return false;
    const std::uint64_t headerSize = LittleEndian64(prefix + 16);
    if (headerSize < kHeaderPrefix) return false;
    const std::uint64_t end = headerSize < kMaxHeaderBytes ? headerSize : kMaxHeaderBytes;
    std::uint64_t offset = kHeaderPrefix;
    while (offset + kObjectPrefix <= end) {
        unsigned char object[kObjectPrefix];
        if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
        if (std::fread(object, 1, sizeof object, file.get()) != sizeof object) return false;
        if (std::memcmp(object, kContentEncryption, 16) == 0 ||
            std::memcmp(object, kExtendedContentEncryption, 16) == 0)
            return true;
        const std::uint64_t size = LittleEndian64(object + 16);
        if (size < kObjectPrefix) return false;  // a damaged size would loop forever
        offset += size;
    }
    return false;
}

}  // namespace vexilwma
