// Implements platform/drives/host_prefetch.h.
#include "platform/drives/host_prefetch.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace talliver::dos::host {

namespace {

constexpr int MAX_WORKERS = 3;
// A tree that is read from the disk, not from the cache, gives its workers
// little to do but wait, and goes as fast as the disk is given requests
// at once: readings that have to go to the disk add workers (DiskReadings),
// up to this many.
constexpr int MAX_WAITING_WORKERS = 16;
// Readings held ahead of the walk at most (what costs memory), and names
// waiting for a reading (a few bytes each). On a warm tree the walk takes
// readings as fast as two or three workers make them: 128 keeps them as
// busy as 512 did, and 32 already makes them wait. Once readings go to the
// disk and workers are added for them, those workers need room to run
// ahead while others wait on the disk: a cold 1M-file tree was taken a
// quarter faster with 512 than with 128.
constexpr std::size_t MAX_AHEAD = 128;
constexpr std::size_t MAX_AHEAD_FROM_DISK = 512;
constexpr std::size_t MAX_WAITING = 1 << 20;
// Entries' sizes and times are not covered by the directory's own times:
// a reading older than this is not trusted for them.
constexpr long long MAX_AGE_NS = 250'000'000;

// Workers beside the walk itself: on a single processor they would only
// take turns with it. On two, one is not enough: the walk often waits for
// the very directory the worker is reading, and the worker then waits for
// the walk to file what it got; a second worker reads the next directory
// meanwhile, so that both processors stay busy.
int worker_count() {
    const int cpus = dos::usable_processors();
    return cpus <= 1 ? 0 : std::min(cpus, MAX_WORKERS);
}

// skipped: queued, and no longer wanted (the walk came first, or the
// directory changed); the slot stays until a worker comes to it.
enum class Stage { queued, skipped, reading, done };

// A directory waiting for a worker. Its path is its slot's key: a pending
// directory's path, held for each one of a tree's widest level, is kept
// once. A queued or skipped slot is never dropped but together with the
// queue, so the key stays.
struct Pending {
    const std::string* dir = nullptr;
    std::size_t root_length = 0;
    dev_t root_dev = 0;
};

// What a reading must match to be used: the directory's identity and times
// as the worker found them. A whole stat would be most of a slot, and a
// slot is held for every directory queued.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    long long mtime = 0;
    long long ctime = 0;
};

Identity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, timespec_ns(st.st_mtim), timespec_ns(st.st_ctim)};
}

struct Slot {
    Stage stage = Stage::queued;
    bool cancelled = false;  // the directory changed while it was being read
    Identity identity;
    PreparedListing listing;
    long long read_at = 0;
};

class ReadAhead {
public:
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    void queue(std::vector<std::string> dirs, std::size_t root_length, dev_t root_dev) {
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                started_ = true;
                for (int i = 0; i < worker_count(); ++i) workers_.emplace_back([this] { run(); });
            }
            if (workers_.empty()) return;
            for (std::string& dir : dirs) {
                if (slots_.size() >= MAX_WAITING) break;
                const auto [it, added] = slots_.try_emplace(std::move(dir));
                if (added) {
                    pending_.push_back({&it->first, root_length, root_dev});
                } else if (it->second.stage == Stage::skipped) {
                    it->second.stage = Stage::queued;  // still in the queue
                }
            }
        }
        work_.notify_all();
    }

    bool take(const std::string& dir, const struct stat& now, PreparedListing& listing,
              long long& read_at) {
        std::unique_lock lock(mutex_);
        auto it = slots_.find(dir);
        if (it == slots_.end() || it->second.stage == Stage::skipped) return false;
        if (it->second.stage == Stage::queued) {
            // Not started: the caller reads it now, the worker skips it.
            it->second.stage = Stage::skipped;
            return false;
        }
        done_.wait(lock, [&] {
            it = slots_.find(dir);
            return it == slots_.end() || it->second.stage == Stage::done;
        });
        if (it == slots_.end()) return false;
        Slot slot = std::move(it->second);
        slots_.erase(it);
        --ready_;
        lock.unlock();
        work_.notify_one();
        return usable(slot, now, listing, read_at);
    }

    bool reading() {
        std::lock_guard lock(mutex_);
        return !workers_.empty();
    }

    void forget(const std::string& dir) {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(dir);
        if (it == slots_.end()) return;
        switch (it->second.stage) {
        case Stage::reading:
            it->second.cancelled = true;
            return;
        case Stage::queued:
        case Stage::skipped:
            it->second.stage = Stage::skipped;
            return;
        case Stage::done:
            --ready_;
            slots_.erase(it);
            return;
        }
    }

    void forget_all() {
        {
            std::lock_guard lock(mutex_);
            pending_.clear();
            // A reading under way finds its slot gone and is dropped.
            slots_.clear();
            ready_ = 0;
        }
        work_.notify_all();
    }

private:
    void run() {
        for (;;) {
            Pending item;
            std::string dir;  // the slot may go while it is read
            {
                std::unique_lock lock(mutex_);
                // Readings go no further ahead of the walk than the window.
                while (!stopping_ &&
                       (pending_.empty() || ready_ >= (grown_ ? MAX_AHEAD_FROM_DISK : MAX_AHEAD))) {
                    if (pending_.empty())
                        work_.wait(lock);
                    else if (work_.wait_for(lock, std::chrono::milliseconds(100)) ==
                             std::cv_status::timeout)
                        drop_stale();
                }
                if (stopping_) return;
                item = pending_.front();
                pending_.pop_front();
                auto it = slots_.find(*item.dir);
                if (it->second.stage == Stage::skipped) {
                    slots_.erase(it);
                    continue;
                }
                it->second.stage = Stage::reading;
                dir = it->first;
            }
            Slot result;
            result.read_at = realtime_ns();
            const long blocks_read = blocks_read_by_this_thread();
            UniqueFd fd;
            struct stat st {};
            bool ok = open_host_path(dir, item.root_length, fd, st) == 0;
            result.identity = identity_of(st);
            if (ok) ok = read_listing(std::move(fd), item.root_dev, result.listing) == 0;
            const bool from_disk = blocks_read_by_this_thread() > blocks_read;
            {
                std::lock_guard lock(mutex_);
                if (disk_readings_.grow_after(from_disk) && !stopping_ &&
                    workers_.size() < MAX_WAITING_WORKERS) {
                    try {
                        workers_.emplace_back([this] { run(); });
                        grown_ = true;
                    } catch (const std::system_error&) {
                        // No thread to be had: the workers there are go on.
                    }
                }
                auto it = slots_.find(dir);
                if (it != slots_.end() && it->second.stage == Stage::reading) {
                    if (ok && !it->second.cancelled) {
                        result.stage = Stage::done;
                        it->second = std::move(result);
                        ++ready_;
                    } else {
                        slots_.erase(it);  // the walk meets the failure itself
                    }
                }
            }
            done_.notify_all();
        }
    }

    static long blocks_read_by_this_thread() {
        struct rusage usage {};
        return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
    }

    // Readings the walk never came for (it went elsewhere) must not hold
    // their places for ever.
    void drop_stale() {
        const long long now = realtime_ns();
        for (auto it = slots_.begin(); it != slots_.end();) {
            if (it->second.stage == Stage::done && now - it->second.read_at > MAX_AGE_NS) {
                it = slots_.erase(it);
                --ready_;
            } else {
                ++it;
            }
        }
    }

    // The caller's handle is what decides: a reading reached some other way
    // (the tree changed under the worker's walk) does not match it.
    static bool usable(Slot& slot, const struct stat& now, PreparedListing& listing,
                       long long& read_at) {
        if (realtime_ns() - slot.read_at > MAX_AGE_NS) return false;
        const Identity& then = slot.identity;
        if (then.ctime + RACY_MARGIN_NS >= slot.read_at) return false;
        if (now.st_dev != then.dev || now.st_ino != then.ino ||
            timespec_ns(now.st_mtim) != then.mtime || timespec_ns(now.st_ctim) != then.ctime)
            return false;
        listing = std::move(slot.listing);
        read_at = slot.read_at;
        return true;
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<Pending> pending_;
    std::unordered_map<std::string, Slot> slots_;
    std::vector<std::thread> workers_;
    bool grown_ = false;     // workers were added for readings from the disk
    std::size_t ready_ = 0;  // slots done and not yet taken
    DiskReadings disk_readings_;
    bool started_ = false;
    bool stopping_ = false;
};

constexpr int READINGS_BEFORE_GROWTH = 8;
constexpr int READINGS_COUNTED = 64;

ReadAhead& read_ahead_pool() {
    static ReadAhead pool;
    return pool;
}

}  // namespace

void read_ahead(std::vector<std::string> host_dirs, std::size_t root_length, dev_t root_dev) {
    read_ahead_pool().queue(std::move(host_dirs), root_length, root_dev);
}

bool take_read_ahead(const std::string& host_dir, const struct stat& now, PreparedListing& listing,
                     long long& read_at) {
    return read_ahead_pool().take(host_dir, now, listing, read_at);
}

bool reading_ahead() {
    return read_ahead_pool().reading();
}

void forget_read_ahead(const std::string& host_dir) {
    read_ahead_pool().forget(host_dir);
}

void forget_all_read_ahead() {
    read_ahead_pool().forget_all();
}

bool DiskReadings::grow_after(bool from_disk) {
    if (++recent_ > READINGS_COUNTED) {
        recent_ /= 2;
        from_disk_ /= 2;
    }
    if (from_disk) ++from_disk_;
    return from_disk && recent_ >= READINGS_BEFORE_GROWTH && 4 * from_disk_ >= recent_;
}

}  // namespace talliver::dos::host
