// Evaluation frames: one compiled statement, run by several threads at
// once, each with state of its own.
//
// A compiled statement holds its plan (nodes, iterators, constant values)
// and, in plan mode, the state of its one evaluation: the values its nodes
// compute, its scan's fill mask, the instant, the status area. A frame
// holds that state for one thread instead. A layout is made over a set of
// prepared statements (a policy's rules): every value an evaluation writes
// gets a frame slot, and values of one type share slots from statement to
// statement, so that one frame, sized for the largest statement, serves
// them all. A value computed from the instant alone is kept while the
// frame's instant stays, in a slot shared by every expression of its
// shape. While a thread has a frame active (sqlFrameScope), the statements
// of its layout read and write the frame, never their own state, and any
// number of threads may run them at once; without one they run as they
// always did.
//
// A statement runs in frames only when it is the one-row form (a select
// over a one-row table without key bounds) and none of its nodes keeps
// state over a run (aggregates, subqueries); the layout says which
// statements it took. A counter's state is the frame's: it restarts with
// every run of its statement, as in plan mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcTime.h"
#include "sql/sqlValue.h"

class sqlQuery;
class sqlQueryRep;
class sqlStatusArea;
class sqlEvalFrame;
class sqlFunction;
class sqlFrameLayout;

// The frame of this thread's evaluations, null in plan mode.
extern constinit thread_local sqlEvalFrame* sqlActiveFrame;

class sqlEvalFrame {
  public:
    ~sqlEvalFrame();
    sqlEvalFrame(const sqlEvalFrame&) = delete;
    sqlEvalFrame& operator=(const sqlEvalFrame&) = delete;

    // Where the statements report and the row their one-row tables read
    // (neither owned), as the layout made the frame.
    sqlStatusArea* statusArea() const { return status_; }
    const void* row() const { return row_; }
    // The layout that made the frame: only its statements run in it.
    const sqlFrameLayout* layout() const { return layout_; }

    // A run of one of the statements begins.
    void startRun() {
        if (++run_ != 0) return;
        // After 2^32 runs: no counter may look started in this one.
        for (Counter& c : counters_) c.run = 0;
        run_ = 1;
    }
    // A counter's state (its slot among the layout's counters): its
    // current value, which counts from the counter's start in each run.
    struct Counter {
        uint32_t run = 0;  // the run it was started in
        int32_t current = 0;
    };
    Counter& counter(uint32_t i) { return counters_[i]; }
    uint32_t run() const { return run_; }

    // The instant and user of the runs (set by each open).
    void setInstant(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                    const char* user);
    const fcDate& currentDate() const { return date_; }
    const fcTime& currentTime() const { return time_; }
    int32_t timeZoneMinutes() const { return timeZoneMinutes_; }
    const char* userName() const { return user_.c_str(); }

    sqlValueBase* value(uint32_t slot) const { return values_[slot]; }
    // A value computed from the instant alone is kept while the instant
    // stays (its node's slot is its own).
    void hold(uint32_t slot) { held_[slot] = generation_; }
    bool held(uint32_t slot) const { return held_[slot] == generation_; }
    // The bytes every node may use while it evaluates (after its operands)
    // and gives up before it returns.
    char* scratch() const { return scratch_.get(); }
    // The columns of the one-row scan filled since its row was fetched.
    uint32_t filledMask = 0;

  private:
    friend class sqlFrameLayout;
    sqlEvalFrame() = default;

    std::vector<sqlValueBase*> values_;
    std::vector<uint32_t> held_;  // the instant's generation a slot was held in
    uint32_t generation_ = 1;     // changes with the instant
    std::unique_ptr<char[]> scratch_;
    std::vector<Counter> counters_;
    uint32_t run_ = 0;
    const sqlFrameLayout* layout_ = nullptr;
    sqlStatusArea* status_ = nullptr;
    const void* row_ = nullptr;
    fcDate date_;
    fcTime time_;
    int32_t timeZoneMinutes_ = 0;
    std::string user_;
};

// The value a statement's value stands for in this thread: the frame's
// copy while a frame is active and the value has a slot, else the value.
inline sqlValueBase* sqlFrameValue(sqlValueBase* v) {
    if (v == nullptr || v->frameSlot() == sqlValueBase::kNoFrameSlot) return v;
    sqlEvalFrame* f = sqlActiveFrame;
    return f != nullptr ? f->value(v->frameSlot()) : v;
}
inline sqlValue* sqlFrameValue(sqlValue* v) {
    return v != nullptr ? sqlFrameValue(static_cast<sqlValueBase*>(v)) : nullptr;
}

// A statement's pointer to one of its values, read through the frame: what
// nodes keep as their result and operands' values.
class sqlFrameRef {
  public:
    sqlFrameRef() = default;
    sqlFrameRef(sqlValueBase* v) : plan_(v) {}  // NOLINT: stands for the pointer
    sqlFrameRef& operator=(sqlValueBase* v) {
        plan_ = v;
        return *this;
    }
    sqlValueBase* get() const { return sqlFrameValue(plan_); }
    sqlValueBase* operator->() const { return get(); }
    sqlValueBase& operator*() const { return *get(); }
    operator sqlValueBase*() const { return get(); }  // NOLINT: stands for the pointer
    // The statement's own value (its type; its state in plan mode).
    sqlValueBase* plan() const { return plan_; }

  private:
    sqlValueBase* plan_ = nullptr;
};

// Makes frame active on this thread for the scope's life (null: plan mode).
class sqlFrameScope {
  public:
    explicit sqlFrameScope(sqlEvalFrame* frame) : saved_(sqlActiveFrame) { sqlActiveFrame = frame; }
    ~sqlFrameScope() { sqlActiveFrame = saved_; }
    sqlFrameScope(const sqlFrameScope&) = delete;
    sqlFrameScope& operator=(const sqlFrameScope&) = delete;

  private:
    sqlEvalFrame* saved_;
};

// The slots of a set of statements. Statements are added once prepared
// and before any frame is made; the layout and the statements must outlive
// the frames, and the layout goes before its statements. A laid-out
// statement is not changed afterwards: a new prepare or a reset of it
// stops the process (fcAssertFailed), as does running it in a frame that
// another layout made.
class sqlFrameLayout {
  public:
    sqlFrameLayout() = default;
    ~sqlFrameLayout();
    sqlFrameLayout(const sqlFrameLayout&) = delete;
    sqlFrameLayout& operator=(const sqlFrameLayout&) = delete;

    // Gives the statement's values their slots when it can run in frames;
    // true then. A statement is laid out once, in one layout. Takes time
    // in proportion to the statement's size.
    bool add(sqlQuery* statement);
    // A frame for one thread: a value per slot, NULL, and the scratch; its
    // statements report to status and their one-row tables read row (not
    // owned). Any thread may make one at any time (the statements are only
    // read); made on the thread that uses it, it shares no cache line with
    // the statements or with other threads' frames.
    std::unique_ptr<sqlEvalFrame> makeFrame(sqlStatusArea* status, const void* row) const;

    // The slots of a frame.
    size_t slotCount() const { return slotModels_.size(); }
    // The most slots a frame may have: a statement that would need more is
    // refused.
    static constexpr size_t kSlotLimit = sqlValueBase::kNoFrameSlot;
    // Statements refused because their slots would pass the limit.
    int32_t refusedAtLimit() const { return refusedAtLimit_; }

  private:
    // One kind of slot: values of one class and type; each statement takes
    // the slots of the kind in their order, as many as it has such values.
    struct Kind {
        const sqlValueBase* model;
        std::vector<uint32_t> slots;
    };
    // A value computed from the instant alone, by what computes it: the
    // node's kind and variant, the shape of its operand (-1: none) and the
    // kind of its value. Values of one shape are equal at every instant
    // and share one slot.
    struct Shape {
        int32_t node;
        int32_t variant;
        int32_t operand;
        int32_t value;
        bool operator==(const Shape&) const = default;
    };
    struct ShapeHash {
        size_t operator()(const Shape& s) const;
    };
    // What add records before it knows the statement fits, taken back when
    // it does not.
    struct Undo {
        size_t kinds;
        std::vector<Shape> shapes;
    };
    // The kind of v's values, a new one when none fits (those past
    // Undo::kinds are taken back when the statement is refused).
    int32_t kindOf(const sqlValueBase* v);
    // The shape of node f, computed from the instant alone, or -1 when it
    // has none frames can share; known: the shapes of the statement's nodes
    // so far, by registry index (-2: not yet known).
    int32_t shapeOf(const sqlFunction* f, std::vector<int32_t>& known, Undo& undo);
    void takeBack(const Undo& undo);

    std::vector<Kind> kinds_;
    // The kinds by a hash of what sameKind compares first.
    std::unordered_map<size_t, std::vector<uint32_t>> kindsByHash_;
    std::unordered_map<Shape, int32_t, ShapeHash> shapes_;
    std::vector<uint32_t> shapeSlots_;  // by shape; kNoFrameSlot until given
    std::vector<const sqlValueBase*> slotModels_;
    std::vector<uint32_t> used_;  // add's count of slots by kind, zero between adds
    int32_t scratchBytes_ = 0;
    int32_t refusedAtLimit_ = 0;
    uint32_t counters_ = 0;  // COUNTER nodes laid out
};
