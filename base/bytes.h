// Little-endian bytes in and out, for every binary format the game reads or
// writes (jigsaw files, saved games, figure data, metafiles, BMP).
//
// TByteReader never reads outside its buffer: a read that does not fit
// returns 0 (or false), leaves the position where it was and marks the
// reader failed. The failure is sticky, so a parser can read a whole record
// and check Failed() once at the end instead of after every field.
//
// Signed values go through std::bit_cast of the unsigned bits; no shift ever
// touches a signed or too-narrow operand.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

// ------------------------------------------------------------ fixed layouts

// For records of a known size whose bounds the caller has already checked.

constexpr uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr uint64_t GetLE64(const uint8_t* p)
{
    return uint64_t{GetLE32(p)} | uint64_t{GetLE32(p + 4)} << 32;
}

constexpr int16_t GetLEI16(const uint8_t* p)
{
    return std::bit_cast<int16_t>(GetLE16(p));
}

constexpr int32_t GetLEI32(const uint8_t* p)
{
    return std::bit_cast<int32_t>(GetLE32(p));
}

constexpr int64_t GetLEI64(const uint8_t* p)
{
    return std::bit_cast<int64_t>(GetLE64(p));
}

// Signed values: pass static_cast<uint32_t>(v), which keeps the bits.
constexpr void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr void PutLE64(uint8_t* p, uint64_t v)
{
    PutLE32(p, static_cast<uint32_t>(v));
    PutLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// ------------------------------------------------------------ reading

class TByteReader {
  public:
    TByteReader() = default;
    explicit TByteReader(std::span<const uint8_t> data) : data_(data) {}
    TByteReader(const uint8_t* data, size_t size) : data_(data, data ? size : 0) {}

    size_t Size() const { return data_.size(); }
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }
    bool Failed() const { return failed_; }
    // True while every read so far fitted.
    bool Ok() const { return !failed_; }

    bool Skip(size_t n)
    {
        const uint8_t* p;
        return Take(n, p);
    }

    // Positions past the end fail; Size() itself is allowed.
    bool Seek(size_t pos)
    {
        if (failed_ || pos > data_.size())
            return SetFailed();
        pos_ = pos;
        return true;
    }

    uint8_t U8() { return Fixed<uint8_t>(); }
    uint16_t U16() { return Fixed<uint16_t>(); }
    uint32_t U32() { return Fixed<uint32_t>(); }
    uint64_t U64() { return Fixed<uint64_t>(); }
    int8_t I8() { return Fixed<int8_t>(); }
    int16_t I16() { return Fixed<int16_t>(); }
    int32_t I32() { return Fixed<int32_t>(); }
    int64_t I64() { return Fixed<int64_t>(); }

    // For "if (!r.Read(width)) ..." styles; v is 0 after a failed read.
    template <typename T> bool Read(T& v)
    {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        v = Fixed<T>();
        return !failed_;
    }

    // Copies n bytes out; on failure dst gets zeros instead, so no caller
    // goes on with stale bytes.
    bool Bytes(void* dst, size_t n)
    {
        const uint8_t* p;
        if (!Take(n, p)) {
            if (n > 0)
                std::memset(dst, 0, n);
            return false;
        }
        if (n > 0)
            std::memcpy(dst, p, n);
        return true;
    }

    // The next n bytes without copying them (a block handed to a decoder);
    // empty on failure.
    std::span<const uint8_t> Span(size_t n)
    {
        const uint8_t* p;
        return Take(n, p) ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
    }

  private:
    bool SetFailed()
    {
        failed_ = true;
        return false;
    }

    // Points p at the next n bytes and moves past them; false (and failed)
    // when they do not fit. Compared as n > Remaining() so that a huge n
    // cannot wrap around.
    bool Take(size_t n, const uint8_t*& p)
    {
        p = nullptr;
        if (failed_ || n > Remaining())
            return SetFailed();
        p = data_.data() + pos_;
        pos_ += n;
        return true;
    }

    template <typename T> T Fixed()
    {
        using U = std::make_unsigned_t<T>;
        const uint8_t* p;
        if (!Take(sizeof(T), p))
            return 0;
        U u = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            u = static_cast<U>(u | static_cast<U>(U{p[i]} << (8 * i)));
        return std::bit_cast<T>(u);
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// ------------------------------------------------------------ writing

// Appends to a vector the caller owns, so a writer can go on from a header
// built elsewhere and hand the bytes on without a copy.
class TByteWriter {
  public:
    explicit TByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    TByteWriter(const TByteWriter&) = delete;
    TByteWriter& operator=(const TByteWriter&) = delete;

    size_t Size() const { return out_.size(); }

    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { Fixed(v); }
    void U32(uint32_t v) { Fixed(v); }
    void U64(uint64_t v) { Fixed(v); }
    void I8(int8_t v) { U8(std::bit_cast<uint8_t>(v)); }
    void I16(int16_t v) { Fixed(std::bit_cast<uint16_t>(v)); }
    void I32(int32_t v) { Fixed(std::bit_cast<uint32_t>(v)); }
    void I64(int64_t v) { Fixed(std::bit_cast<uint64_t>(v)); }

    void Bytes(const void* src, size_t n)
    {
        if (n == 0)
            return;
        const auto* p = static_cast<const uint8_t*>(src);
        out_.insert(out_.end(), p, p + n);
    }
    void Bytes(std::span<const uint8_t> src) { out_.insert(out_.end(), src.begin(), src.end()); }

    void Pad(size_t n, uint8_t fill = 0) { out_.insert(out_.end(), n, fill); }

    // Fills in a field written earlier as a placeholder (a size or an
    // offset known only at the end). False, and nothing changed, when the
    // field does not lie wholly inside what has been written.
    bool PatchU16(size_t at, uint16_t v) { return Patch(at, v); }
    bool PatchU32(size_t at, uint32_t v) { return Patch(at, v); }
    bool PatchI32(size_t at, int32_t v) { return Patch(at, std::bit_cast<uint32_t>(v)); }
    bool PatchU64(size_t at, uint64_t v) { return Patch(at, v); }

  private:
    template <typename U> static void Store(uint8_t* p, U v)
    {
        for (size_t i = 0; i < sizeof(U); ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    template <typename U> void Fixed(U v)
    {
        uint8_t b[sizeof(U)];
        Store(b, v);
        out_.insert(out_.end(), b, b + sizeof(U));
    }

    template <typename U> bool Patch(size_t at, U v)
    {
        if (at > out_.size() || sizeof(U) > out_.size() - at)
            return false;
        Store(out_.data() + at, v);
        return true;
    }

    std::vector<uint8_t>& out_;
};
