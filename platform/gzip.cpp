/*
 * Packs and unpacks gzip text in memory through zlib. GunzipLimited inflates in a loop through a
 * fixed buffer, checking the size limit each round, while Gzip packs in one call into a buffer
 * sized beforehand. Both release the zlib state before throwing over a failed stream.
 */
#include "platform/gzip.h"

#include <zlib.h>

namespace pdv {

std::string GunzipLimited(std::string_view packed, std::size_t maxBytes) {
    z_stream z{};
    // 15 window bits + 32: the header (gzip or zlib) is detected.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        throw GzipError("gzip: could not start the decoder");
    }
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    char buffer[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            std::string msg = z.msg != nullptr ? z.msg : (rc == Z_BUF_ERROR ? "truncated data" : "damaged data");
            inflateEnd(&z);
            throw GzipError("gzip: " + msg);
        }
        std::size_t produced = sizeof buffer - z.avail_out;
        // Checked before appending, so out never passes maxBytes; exactly maxBytes is accepted.
        // With a limit of 20000, 16384 bytes and then 3616 pass, but 3617 throw.
        if (out.size() + produced > maxBytes) {
            inflateEnd(&z);
            throw GzipError("gzip: unpacked data larger than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buffer, produced);
        // Input used up with no output and no end marker: the stream was cut short.
        if (rc != Z_STREAM_END && produced == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            throw GzipError("gzip: truncated data");
        }
    }
    inflateEnd(&z);
    return out;
}

std::string Gzip(std::string_view text) {
    z_stream z{};
    // Adding 16 to the 15 window bits selects a gzip wrapper instead of zlib's.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw GzipError("gzip: could not start the encoder");
    }
    // Sized for the worst case, since the single Z_FINISH call below must fit everything.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        throw GzipError("gzip: could not pack the data");
    }
    out.resize(z.total_out);
    return out;
}

}  // namespace pdv
