/*
 * Out-of-line members of TNewestRequestWorker: the pool's thread limit, the ticket bump that drops
 * queued jobs, and the waits on the pool.
 */
#include "ui/NewestRequestWorker.h"

TNewestRequestWorker::TNewestRequestWorker(int threads) {
    Pool_.setMaxThreadCount(threads);
}

TNewestRequestWorker::~TNewestRequestWorker() {
    StartOver();
    Pool_.waitForDone();
}

void TNewestRequestWorker::StartOver() {
    ++Ticket_;
    Pool_.clear();
}

bool TNewestRequestWorker::WaitForDone(int msecs) {
    return Pool_.waitForDone(msecs);
}
