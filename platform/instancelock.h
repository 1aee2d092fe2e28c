#pragma once

#include <string>

#include "platform/status.h"

namespace pdv {

// One running copy of a program per user: an exclusive lock (flock) on a
// file in a folder that only the user may enter. Taking the lock is a single
// atomic step, so starts at the same instant cannot both win; the lock goes
// with the process, so a crashed copy leaves nothing that blocks the next.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of "<folder>/<name>.lock", making the folder (0700)
    // when it is missing. Ok: this is the running copy. Refused: another
    // copy holds the lock. Failure: the lock cannot be taken safely (the
    // folder is a link, not the user's or open to others; the lock file is
    // a link or not the user's; an I/O error), with the reason.
    Status Acquire(const std::string& folder, const std::string& name);

    bool held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace pdv
