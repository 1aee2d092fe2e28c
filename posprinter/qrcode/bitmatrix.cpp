/*
 * Implements the bit string and the module grid used to build a symbol. Appending grows the word
 * storage first, then sets a bit if needed, then advances the size. Bits past the size are
 * expected to be 0, because appending a false bit writes nothing. The grid keeps its dimensions
 * beside its cells, so both are copied together.
 */
#include "posprinter/qrcode/bitmatrix.h"

#include <algorithm>

namespace pdv {

TBitArray::TBitArray() : bits_(1, 0) {}

TBitArray TBitArray::CreateSized(std::int32_t bits) {
    TBitArray a;
    a.bits_.assign((bits + 31) / 32, 0);
    return a;
}

void TBitArray::EnsureCapacity(std::int32_t bits) {
    const std::size_t words = (static_cast<std::size_t>(bits) + 31) / 32;
    // Growth at least doubles the storage, so a long series of single-bit appends seldom
    // reallocates.
    if (words > bits_.size())
        bits_.resize(std::max(words, bits_.size() * 2), 0);
}

void TBitArray::AppendBit(bool bit) {
    EnsureCapacity(size_ + 1);
    if (bit)
        SetBitAt(size_);
    ++size_;
}

void TBitArray::AppendBits(std::uint32_t value, std::int32_t n) {
    EnsureCapacity(size_ + n);
    // Walks from the highest of the n bits down: value 5 with n = 4 appends 0, 1, 0, 1.
    for (std::int32_t left = n; left > 0; --left)
        AppendBit(((value >> (left - 1)) & 1u) != 0);
}

void TBitArray::AppendBitArray(const TBitArray& other) {
    EnsureCapacity(size_ + other.size_);
    for (std::int32_t i = 0; i < other.size_; ++i)
        AppendBit(other.GetBit(i));
}

void TBitArray::XorWith(const TBitArray& other) {
    if (bits_.size() != other.bits_.size())
        return;
    for (std::size_t i = 0; i < bits_.size(); ++i)
        bits_[i] ^= other.bits_[i];
}

void TBitArray::CopyToBytes(std::int32_t bitOffset, TByteArray& array, std::int32_t arrayOffset,
                            std::int32_t count) const {
    for (std::int32_t k = 0; k < count; ++k) {
        std::uint8_t byte = 0;
        for (std::int32_t j = 0; j < 8; ++j) {
            // Shifting before adding puts the first bit read at the top: 1 followed by seven zeros
            // gives 0x80.
            byte = static_cast<std::uint8_t>(byte << 1);
            if (GetBit(bitOffset++))
                byte |= 1;
        }
        array[arrayOffset + k] = byte;
    }
}

TByteMatrix::TByteMatrix(std::int32_t width, std::int32_t height)
    : Cells(height, TByteArray(width, 0)), width_(width), height_(height) {}

void TByteMatrix::Fill(std::uint8_t value) {
    for (TByteArray& row : Cells)
        row.assign(row.size(), value);
}

void TByteMatrix::CopyFrom(const TByteMatrix& other) {
    Cells = other.Cells;
    width_ = other.width_;
    height_ = other.height_;
}

std::string TByteMatrix::Hash() const {
    std::string hash;
    hash.reserve(Cells.size());
    for (const TByteArray& row : Cells) {
        unsigned sum = 0;
        for (std::uint8_t v : row)
            sum += v;
        hash += static_cast<char>('A' + sum % 26);
    }
    return hash;
}

}  // namespace pdv
