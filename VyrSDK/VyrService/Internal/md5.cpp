/*
 * Computes a 16-byte digest incrementally. Update counts the input and gathers it in a 64-byte
 * buffer; each full block goes through Transform, which folds it into the four-word state. Final
 * pads the last block, appends the bit count and writes the state out as bytes. The input may
 * arrive in pieces of any size without changing the result. Final leaves the state zeroed rather
 * than at its starting values, so an object serves one message.
 */
#include "VyrSDK/VyrService/Internal/md5.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace {
// The bytes after 0x80 are zero-initialised. Final takes from 1 to 64 of them, so the array is
// exactly long enough.
const uint8_t kPadding[64] = {0x80};
}

md5::md5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_count{0, 0}, m_buffer{}, m_digest{} {}

void md5::Update(const uint8_t* input, uint32_t length) {
    // The count is in bits; dividing by 8 and keeping the low six bits gives the buffer's fill.
    // After 70 bytes it is 560, giving 70 and then 6.
    uint32_t index = (m_count[0] >> 3) & 0x3F;
    // The low word wraps at 2^32, and a sum smaller than what was added shows the carry.
    if ((m_count[0] += length << 3) < (length << 3)) m_count[1]++;
    // These are the three top bits that length << 3 pushed out of the low word.
    m_count[1] += length >> 29;
    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    // With 6 bytes waiting and 130 arriving, 58 complete the buffered block, the next 64 are
    // transformed straight from the input, and 8 remain for the buffer.
    if (length >= partLen) {
        std::memcpy(&m_buffer[index], input, partLen);
        Transform(m_buffer);
        for (i = partLen; i + 63 < length; i += 64) Transform(&input[i]);
        index = 0;
    }
    // When no block was completed, i is still 0 and the input is appended behind the waiting
    // bytes.
    std::memcpy(&m_buffer[index], &input[i], length - i);
}

void md5::Final() {
    uint8_t bits[8];
    // Taken before the padding, because Update counts the padding bytes too.
    Encode(bits, m_count, 8);
    uint32_t index = (m_count[0] >> 3) & 0x3f;
    // Fills up to 56 modulo 64, leaving room for the eight length bytes. A fill of 3 takes 53; a
    // fill of 60 takes 60 and spills into another block.
    uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
    Update(kPadding, padLen);
    Update(bits, 8);
    Encode(m_digest, m_state, 16);
    std::memset(m_state, 0, sizeof(m_state));
    std::memset(m_count, 0, sizeof(m_count));
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

// Writes the low byte first whatever the machine's byte order: 0x67452301 becomes 01 23 45 67.
void md5::Encode(uint8_t* output, const uint32_t* input, uint32_t length) {
    assert(length % 4 == 0 && "nLength % 4 == 0");
    for (uint32_t i = 0, j = 0; j < length; i++, j += 4) {
        output[j] = uint8_t(input[i]);
        output[j + 1] = uint8_t(input[i] >> 8);
        output[j + 2] = uint8_t(input[i] >> 16);
        output[j + 3] = uint8_t(input[i] >> 24);
    }
}

void md5::Decode(uint32_t* output, const uint8_t* input, uint32_t length) {
    assert(length % 4 == 0 && "nLength % 4 == 0");
    for (uint32_t i = 0, j = 0; j < length; i++, j += 4) {
        // Each byte is widened before its shift, so a high bit in the fourth byte cannot overflow
        // a signed int.
        output[i] = uint32_t(input[j]) | uint32_t(input[j + 1]) << 8 | uint32_t(input[j + 2]) << 16 |
                    uint32_t(input[j + 3]) << 24;
    }
}

// One step of a round: only a changes. The calls in Transform rotate the four variables through
// the parameters, so each is updated in turn.
void md5::FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a = rotate_left(a + F(b, c, d) + x + ac, s) + b;
}
void md5::GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a = rotate_left(a + G(b, c, d) + x + ac, s) + b;
}
void md5::HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a = rotate_left(a + H(b, c, d) + x + ac, s) + b;
}
void md5::II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    a = rotate_left(a + I(b, c, d) + x + ac, s) + b;
}

// Mixes one block into the state. Each round uses all 16 words once, in its own order: round 2
// advances the index by 5, round 3 by 3 and round 4 by 7, modulo 16.
void md5::Transform(const uint8_t block[64]) {
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], x[16];
    Decode(x, block, 64);
    // Round 1
    FF(a, b, c, d, x[0], 7, 0xd76aa478);   FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    FF(c, d, a, b, x[2], 17, 0x242070db);  FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    FF(a, b, c, d, x[4], 7, 0xf57c0faf);   FF(d, a, b, c, x[5], 12, 0x4787c62a);
    FF(c, d, a, b, x[6], 17, 0xa8304613);  FF(b, c, d, a, x[7], 22, 0xfd469501);
    FF(a, b, c, d, x[8], 7, 0x698098d8);   FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    FF(c, d, a, b, x[10], 17, 0xffff5bb1); FF(b, c, d, a, x[11], 22, 0x895cd7be);
    FF(a, b, c, d, x[12], 7, 0x6b901122);  FF(d, a, b, c, x[13], 12, 0xfd987193);
    FF(c, d, a, b, x[14], 17, 0xa679438e); FF(b, c, d, a, x[15], 22, 0x49b40821);
    // Round 2
    GG(a, b, c, d, x[1], 5, 0xf61e2562);   GG(d, a, b, c, x[6], 9, 0xc040b340);
    GG(c, d, a, b, x[11], 14, 0x265e5a51); GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], 5, 0xd62f105d);   GG(d, a, b, c, x[10], 9, 0x02441453);
    GG(c, d, a, b, x[15], 14, 0xd8a1e681); GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], 5, 0x21e1cde6);   GG(d, a, b, c, x[14], 9, 0xc33707d6);
    GG(c, d, a, b, x[3], 14, 0xf4d50d87);  GG(b, c, d, a, x[8], 20, 0x455a14ed);
    GG(a, b, c, d, x[13], 5, 0xa9e3e905);  GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    GG(c, d, a, b, x[7], 14, 0x676f02d9);  GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);
    // Round 3
    HH(a, b, c, d, x[5], 4, 0xfffa3942);   HH(d, a, b, c, x[8], 11, 0x8771f681);
    HH(c, d, a, b, x[11], 16, 0x6d9d6122); HH(b, c, d, a, x[14], 23, 0xfde5380c);
    HH(a, b, c, d, x[1], 4, 0xa4beea44);   HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    HH(c, d, a, b, x[7], 16, 0xf6bb4b60);  HH(b, c, d, a, x[10], 23, 0xbebfbc70);
    HH(a, b, c, d, x[13], 4, 0x289b7ec6);  HH(d, a, b, c, x[0], 11, 0xeaa127fa);
    HH(c, d, a, b, x[3], 16, 0xd4ef3085);  HH(b, c, d, a, x[6], 23, 0x04881d05);
    HH(a, b, c, d, x[9], 4, 0xd9d4d039);   HH(d, a, b, c, x[12], 11, 0xe6db99e5);
    HH(c, d, a, b, x[15], 16, 0x1fa27cf8); HH(b, c, d, a, x[2], 23, 0xc4ac5665);
    // Round 4
    II(a, b, c, d, x[0], 6, 0xf4292244);   II(d, a, b, c, x[7], 10, 0x432aff97);
    II(c, d, a, b, x[14], 15, 0xab9423a7); II(b, c, d, a, x[5], 21, 0xfc93a039);
    II(a, b, c, d, x[12], 6, 0x655b59c3);  II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    II(c, d, a, b, x[10], 15, 0xffeff47d); II(b, c, d, a, x[1], 21, 0x85845dd1);
    II(a, b, c, d, x[8], 6, 0x6fa87e4f);   II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    II(c, d, a, b, x[6], 15, 0xa3014314);  II(b, c, d, a, x[13], 21, 0x4e0811a1);
    II(a, b, c, d, x[4], 6, 0xf7537e82);   II(d, a, b, c, x[11], 10, 0xbd3af235);
    II(c, d, a, b, x[2], 15, 0x2ad7d2bb);  II(b, c, d, a, x[9], 21, 0xeb86d391);
    // Added to the old state, not stored over it, so each block's result depends on the blocks
    // before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

// A null text gives the same digest as an empty one.
std::string Md5OfText(const char* text) {
    md5 m;
    if (text) m.Update(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
    m.Final();
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m.Digest()[i]);
    return std::string(hex, 32);
}
