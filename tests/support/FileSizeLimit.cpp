/*
 * Saves the old limit and SIGXFSZ handler before changing either; the destructor puts both back.
 */
#include "FileSizeLimit.h"

#include <stdexcept>

FileSizeLimit::FileSizeLimit(off_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::getrlimit(RLIMIT_FSIZE, &before_) != 0 || ::sigaction(SIGXFSZ, &ignore, &signalBefore_) != 0)
        throw std::runtime_error("cannot cap the file size");
    rlimit capped = before_;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) {
        ::sigaction(SIGXFSZ, &signalBefore_, nullptr);
        throw std::runtime_error("cannot cap the file size");
    }
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::sigaction(SIGXFSZ, &signalBefore_, nullptr);
}
