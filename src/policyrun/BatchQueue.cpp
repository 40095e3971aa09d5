#include "policyrun/BatchQueue.h"

#include <cstdlib>

BatchQueue::BatchQueue(MutexThing& m) : m_(m) {}

BatchQueue::~BatchQueue() { free(pool_); }

bool BatchQueue::allocate(int batches) {
    pool_ = static_cast<WalkBatch*>(malloc(static_cast<size_t>(batches) * sizeof(WalkBatch)));
    if (pool_ == nullptr) return false;
    MutexHold hold(m_);
    for (int i = 0; i < batches; i++) {
        pool_[i].count = 0;
        pool_[i].dir = nullptr;
        pool_[i].next = i + 1 < batches ? &pool_[i + 1] : nullptr;
    }
    free_ = pool_;
    return true;
}

WalkBatch* BatchQueue::takeFree() {
    while (free_ == nullptr) {
        readersWaiting_++;
        int rc = pthread_cond_wait(&freed_, m_.mutex());
        readersWaiting_--;
        if (rc != 0) reportWaitError(rc);
    }
    WalkBatch* b = free_;
    free_ = b->next;
    b->next = nullptr;
    b->count = 0;
    b->dir = nullptr;
    return b;
}

void BatchQueue::put(WalkBatch* b) {
    b->next = nullptr;
    if (tail_ != nullptr)
        tail_->next = b;
    else
        head_ = b;
    tail_ = b;
    if (evaluatorsWaiting_ > 0) {
        int rc = pthread_cond_signal(&ready_);
        if (rc != 0) reportSignalError(rc);
    }
}

WalkBatch* BatchQueue::takeReady() {
    while (head_ == nullptr) {
        if (closed_) return nullptr;
        evaluatorsWaiting_++;
        int rc = pthread_cond_wait(&ready_, m_.mutex());
        evaluatorsWaiting_--;
        if (rc != 0) reportWaitError(rc);
    }
    WalkBatch* b = head_;
    head_ = b->next;
    if (head_ == nullptr) tail_ = nullptr;
    b->next = nullptr;
    return b;
}

void BatchQueue::giveBack(WalkBatch* b) {
    b->next = free_;
    free_ = b;
    if (readersWaiting_ > 0) {
        int rc = pthread_cond_signal(&freed_);
        if (rc != 0) reportSignalError(rc);
    }
}

void BatchQueue::close() {
    closed_ = true;
    if (evaluatorsWaiting_ > 0) {
        int rc = pthread_cond_broadcast(&ready_);
        if (rc != 0) reportBroadcastError(rc);
    }
}
