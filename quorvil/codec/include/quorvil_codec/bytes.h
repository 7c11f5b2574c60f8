#ifndef QUORVIL_CODEC_BYTES_H
#define QUORVIL_CODEC_BYTES_H
// Little-endian integers, byte by byte: the one set every layout of the wire, the blocks
// and the files uses. Header only, so any module may take it without linking the codec.
#include <cstdint>

// Never part of a library's face.
#pragma GCC visibility push(hidden)

namespace quorvil::codec {

inline void putU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t getU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace quorvil::codec

#pragma GCC visibility pop

#endif
