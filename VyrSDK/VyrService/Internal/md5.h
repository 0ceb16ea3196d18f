#pragma once
// MD5 (RFC 1321). The log-in sends the password as the upper-case hexadecimal
// digest of its bytes.

#include <cstdint>
#include <string>

class md5 {
public:
    md5();
    void Update(const uint8_t* input, uint32_t length);
    // Pads, writes the digest, then clears the running state.
    void Final();
    const uint8_t* Digest() const { return m_digest; }

private:
    void Transform(const uint8_t block[64]);
    static void Encode(uint8_t* output, const uint32_t* input, uint32_t length);
    static void Decode(uint32_t* output, const uint8_t* input, uint32_t length);
    static uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
    static uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
    static uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
    static uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
    static uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
    static void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
    static void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
    static void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);
    static void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac);

    uint32_t m_state[4];
    uint32_t m_count[2];
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
};

// 32 lower-case hexadecimal digits of the MD5 of the text's bytes up to its
// first zero byte.
std::string Md5OfText(const char* text);
