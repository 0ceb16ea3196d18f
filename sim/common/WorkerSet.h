#pragma once
// Connection threads of the simulators' servers.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace sim {

// The connection threads of a server. Finished threads are joined whenever a
// new one starts, so a long-running server keeps only the live ones.
class WorkerSet {
public:
    ~WorkerSet() { joinAll(); }
    void spawn(std::function<void()> work);
    void joinAll();
    size_t live();  // threads not yet joined
    // Joins the threads that have finished (also done by each spawn).
    void reap();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mu_;
    std::list<Worker> workers_;
};

}  // namespace sim
