#include "platform/log.h"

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

void SetLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace pdv
