// Caps the size to which this process may write any file, as a drive that fills up does: a write
// that crosses the cap stores what fits, and the next one fails with EFBIG ("File too large").
// SIGXFSZ is ignored meanwhile, so the failure comes back from the call. Both are restored when
// the object goes. The cap holds for the whole process: a test keeps it only around the writes
// that it means to fail.
#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(off_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    struct sigaction signalBefore_ {};
};
