#pragma once
// Marks the threads the library runs itself and joins at its teardown (a
// link's reader, the reconnection): a client whose last reference goes away
// on one of them is torn down on a thread of its own instead (the deleter of
// Client::create).

namespace im::detail {

class LibraryThread {
public:
    LibraryThread() { ++depth(); }
    ~LibraryThread() { --depth(); }
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;
    static bool current() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int d = 0;
        return d;
    }
};

}  // namespace im::detail
