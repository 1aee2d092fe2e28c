#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace pdv {

// What became of an operation, for the caller to decide on. The text is
// for the operator and the log only: never branch on its wording.
enum class Outcome : std::uint8_t {
    Ok,  // done
    Offline,  // the peer was not reached (or the answer came from a cache)
    Refused,  // the peer or a rule said no (wrong password, no permission)
    DataError,  // the input or the stored data is wrong or missing
    Failure,  // anything else that went wrong (I/O, SQL, unexpected answer)
};

const char* OutcomeName(Outcome code);

// The result of an operation that reports a status text: an outcome code
// and the exact text to show or log ("OK" on plain success).
class [[nodiscard]] Status {
public:
    Status() = default;  // Ok, "OK"
    Status(Outcome code, std::string text) : code_(code), text_(std::move(text)) {}

    static Status Ok(std::string text = "OK") { return {Outcome::Ok, std::move(text)}; }
    // Done, with a remark the operator is to be shown (the paper near its
    // end): a success all the same.
    static Status OkComAviso(std::string text) {
        Status s(Outcome::Ok, std::move(text));
        s.aviso_ = true;
        return s;
    }
    static Status Offline(std::string text) { return {Outcome::Offline, std::move(text)}; }
    static Status Refused(std::string text) { return {Outcome::Refused, std::move(text)}; }
    static Status DataError(std::string text) { return {Outcome::DataError, std::move(text)}; }
    static Status Failure(std::string text) { return {Outcome::Failure, std::move(text)}; }

    Outcome code() const { return code_; }
    const std::string& text() const { return text_; }
    bool ok() const { return code_ == Outcome::Ok; }
    bool offline() const { return code_ == Outcome::Offline; }
    // A success whose text is a remark to show (OkComAviso).
    bool aviso() const { return aviso_; }

    bool operator==(const Status&) const = default;

private:
    Outcome code_ = Outcome::Ok;
    std::string text_ = "OK";
    bool aviso_ = false;
};

std::ostream& operator<<(std::ostream& os, const Status& s);

}  // namespace pdv
