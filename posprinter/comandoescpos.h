#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdv {

// How an ESC/POS printer's parser splits the bytes it receives into
// commands (Epson's command reference: the fixed parameters of each command,
// the length bytes of the ones that carry data, the data that ends at a
// NUL). Used to tell where a job cut short left the printer.

// The length of the command b starts with (1 for a text byte or a one-byte
// control); when b ends before the length can be told, a lower bound
// greater than b.size(): at least that many bytes are needed. An unknown
// command is taken as its prefix and function byte (two bytes), as the
// printers skip it.
std::size_t ComprimentoComandoEscPos(std::string_view b);

// A command's parameters: the byte at k of b (0 past its end) and the
// little-endian 16-bit value at k.
inline int ByteEscPos(std::string_view b, std::size_t k) { return k < b.size() ? static_cast<std::uint8_t>(b[k]) : 0; }
inline int Le16EscPos(std::string_view b, std::size_t k) { return ByteEscPos(b, k) | (ByteEscPos(b, k + 1) << 8); }

// After a printer took the first `entregues` bytes of `fluxo` (whole
// commands, one after another) and nothing more, the bytes it still waits
// for to end the command the cut fell in; 0 when the cut fell between two
// commands. The count is of NUL bytes sent to complete it: a length byte
// still to come counts as zero (a NUL), so a cut between the two bytes of
// a length waits for the low byte's count alone.
std::size_t BytesParaCompletarComando(std::string_view fluxo, std::size_t entregues);

}  // namespace pdv
