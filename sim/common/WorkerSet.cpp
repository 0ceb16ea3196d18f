/*
 * Each worker raises a shared flag as its last step, so finished threads can be told from running
 * ones without blocking. Threads are moved out of the shared list under the mutex and joined after
 * it is released, so a slow join never holds up the other methods.
 */
#include "sim/common/WorkerSet.h"

namespace sim {

void WorkerSet::reap() {
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // Taken before the splice, which moves this node into `ended` and would lead the loop
            // there.
            auto next = std::next(it);
            if (it->done->load()) ended.splice(ended.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& w : ended) w.thread.join();
}

void WorkerSet::spawn(std::function<void()> work) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(mu_);
    workers_.push_back(Worker{std::thread([work = std::move(work), done] {
                                  work();
                                  done->store(true);
                              }),
                              done});
}

void WorkerSet::joinAll() {
    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(mu_);
        all.swap(workers_);
    }
    for (Worker& w : all) w.thread.join();
}

size_t WorkerSet::live() {
    reap();
    std::lock_guard<std::mutex> lock(mu_);
    return workers_.size();
}

}  // namespace sim
