/*
 * Gathers log lines through a sink that the constructor installs and the destructor clears; the
 * sink holds this, so the object must not be copied, and a mutex guards the vector shared by sink
 * and readers.
 */
#pragma once
// Collects the log lines written while it lives.
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace pdv::testing {

class LogCapture {
public:
    LogCapture() {
        SetLogSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_);
        return lines_;
    }
    std::string Text() const {
        std::string text;
        // Lines() locks and returns a copy. Holding m_ here too would deadlock, as std::mutex is
        // not recursive.
        for (const std::string& line : Lines())
            text += line + "\n";
        return text;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_);
        lines_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

}  // namespace pdv::testing
