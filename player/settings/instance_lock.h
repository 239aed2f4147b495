// The one-copy lock: a lock file in the user's runtime folder that one running copy of the
// program holds, freed when that copy ends or dies.
#pragma once

#include <QString>

namespace settings {

// Where the lock lies: rodir-edozaz.lock in the user's runtime folder.
QString InstanceLockPath();

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Outcome {
        Held,           // this copy holds the lock now (or held it already)
        HeldElsewhere,  // another copy holds it
        Unusable,       // the lock file cannot be made: nothing stops a second copy
    };
    Outcome Take(const QString& path = InstanceLockPath());
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace settings
