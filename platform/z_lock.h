#pragma once
// A re-entrant lock held beside the data it guards, and its scope guard. Any thread.
//
// Re-entrant because code that holds an object's lock calls other members that take it again:
// the owning thread may lock as often as it likes and must unlock as often as it locked.

#include <mutex>

class ZLock {
public:
    ZLock() = default;
    ZLock(const ZLock &) = delete;
    ZLock &operator=(const ZLock &) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // True when the lock was taken (free, or already held by this thread).
    bool TryLock() { return mutex_.try_lock(); }
    // Taking a mutex cannot raise here, so these never fail; kept for callers that check.
    bool LockChecked() {
        mutex_.lock();
        return true;
    }
    bool UnlockChecked() {
        mutex_.unlock();
        return true;
    }

    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a ZLock for the lifetime of the guard.
class ZLockGuard {
public:
    explicit ZLockGuard(ZLock &lock) : lock_(lock) { lock_.Lock(); }
    ~ZLockGuard() { lock_.Unlock(); }
    ZLockGuard(const ZLockGuard &) = delete;
    ZLockGuard &operator=(const ZLockGuard &) = delete;

private:
    ZLock &lock_;
};
