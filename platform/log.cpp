/*
 * Hands each log line to the one installed sink, and turns raw text into a bounded, printable
 * excerpt. A mutex guards the sink both while it runs and while it is replaced; a separate atomic
 * flag answers LogAtivo without that lock. The flag is only a hint: GravaLog looks at the sink
 * again under the lock.
 */
#include "platform/log.h"

#include "platform/strutils.h"

#include <cstdio>
#include <atomic>
#include <mutex>
#include <utility>

namespace pdv {

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

std::function<void(std::string_view)>& Sink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

}  // namespace

void GravaLog(std::string_view message) {
    // The sink runs under the lock, so lines from the worker thread and the
    // main thread never interleave inside the sink.
    std::lock_guard<std::mutex> lock(SinkMutex());
    auto& sink = Sink();
    if (!sink)
        return;
    try {
        sink(message);
    } catch (...) {
        // Logging never fails its caller.
    }
}

namespace {
std::atomic<bool> g_ativo{false};
}  // namespace

bool LogAtivo() { return g_ativo.load(std::memory_order_relaxed); }

void SetLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // Read before the move below, which leaves the parameter in an unspecified state.
    g_ativo.store(static_cast<bool>(sink), std::memory_order_relaxed);
    Sink() = std::move(sink);
}

std::string LogExcerpt(std::string_view text, std::size_t maxBytes) {
    std::string out;
    char hex[8];
    std::size_t i = 0;
    while (i < text.size()) {
        bool bad = false;
        const std::size_t len = Utf8SequenceLength(text, i, &bad);
        // The limit counts bytes of the input, so the escapes can make the result longer. A whole
        // character must fit: with a limit of 4, "abc€" (3 + 3 bytes) stops after "abc".
        if (i + (bad ? 1 : len) > maxBytes)
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (bad) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
            continue;
        }
        if (len == 1 && (c < 0x20 || c == 0x7F) && c != '\n' && c != '\t') {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (const char32_t cp = Utf8CodePointAt(text, i, len); cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(cp));
            out += hex;
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    if (i < text.size())
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace pdv
