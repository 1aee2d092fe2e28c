#pragma once

// The growable bit string that carries QR data and format bits, and the
// module grid a symbol is laid out in.

#include <cstdint>
#include <string>
#include <vector>

namespace pdv {

using TByteArray = std::vector<std::uint8_t>;
using T2DByteArray = std::vector<TByteArray>;

// Bit i lives in word i / 32 at bit position i % 32 (least significant first).
class TBitArray {
public:
    TBitArray();  // Size 0, one word
    static TBitArray CreateSized(std::int32_t bits);  // room for bits, Size 0

    std::int32_t Size() const { return size_; }
    std::int32_t SizeInBytes() const { return (size_ + 7) / 8; }
    const std::vector<std::uint32_t>& Bits() const { return bits_; }

    bool GetBit(std::int32_t i) const { return (bits_[i >> 5] >> (i & 31)) & 1u; }
    void SetBitAt(std::int32_t i) { bits_[i >> 5] |= 1u << (i & 31); }
    void AppendBit(bool bit);
    // The n low bits of value, most significant first.
    void AppendBits(std::uint32_t value, std::int32_t n);
    void AppendBitArray(const TBitArray& other);
    // Word by word, only when both hold the same number of words.
    void XorWith(const TBitArray& other);
    // count bytes from bitOffset on, each byte's first bit as its most
    // significant, stored at array[arrayOffset + k].
    void CopyToBytes(std::int32_t bitOffset, TByteArray& array, std::int32_t arrayOffset, std::int32_t count) const;

private:
    void EnsureCapacity(std::int32_t bits);

    std::vector<std::uint32_t> bits_;
    std::int32_t size_ = 0;
};

// Cell (x, y) is column x of row y. Cells hold 0 (light), 1 (dark) or 255
// (not yet set); Get reads an unset cell as -1.
class TByteMatrix {
public:
    static constexpr std::uint8_t kUnset = 255;

    TByteMatrix(std::int32_t width, std::int32_t height);  // every cell 0

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Get(std::int32_t x, std::int32_t y) const {
        const std::uint8_t v = Cells[y][x];
        return v == kUnset ? -1 : v;
    }
    bool IsUnset(std::int32_t x, std::int32_t y) const { return Cells[y][x] == kUnset; }
    void SetCell(std::int32_t x, std::int32_t y, bool value) { Cells[y][x] = value ? 1 : 0; }
    void SetCell(std::int32_t x, std::int32_t y, std::int32_t value) {
        Cells[y][x] = static_cast<std::uint8_t>(value & 0xFF);
    }
    void Fill(std::uint8_t value);
    const T2DByteArray& CellArray() const { return Cells; }
    void CopyFrom(const TByteMatrix& other);
    // One capital letter per row, top row first: the row's cell sum (an
    // unset cell counting 255) mod 26, A for 0.
    std::string Hash() const;

private:
    T2DByteArray Cells;  // rows, each a TByteArray: Cells[y][x]
    std::int32_t width_;
    std::int32_t height_;
};

}  // namespace pdv
