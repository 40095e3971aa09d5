#include "sql/sqlEvalFrame.h"

#include <cstring>
#include <typeinfo>

#include "sql/sqlBaseTable.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlFunction.h"
#include "sql/sqlNumericFunctions.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"

constinit thread_local sqlEvalFrame* sqlActiveFrame = nullptr;

sqlEvalFrame::~sqlEvalFrame() {
    for (sqlValueBase* v : values_) delete v;
}

void sqlEvalFrame::setInstant(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                              const char* user) {
    if (user == nullptr) user = "";
    const bool same = date == date_ && date.isClamped() == date_.isClamped() &&
                      date.weekday() == date_.weekday() && time == time_ &&
                      timeZoneMinutes == timeZoneMinutes_ && user_ == user;
    if (same) return;
    if (++generation_ == 0) generation_ = 1;
    date_ = date;
    time_ = time;
    timeZoneMinutes_ = timeZoneMinutes;
    user_ = user;
}

sqlFrameLayout::~sqlFrameLayout() = default;

namespace {
// Values of one kind behave alike in every respect a statement can see:
// same class, type parameters and owner settings.
bool sameKind(const sqlValueBase& a, const sqlValueBase& b) {
    if (typeid(a) != typeid(b) || a.sqlType() != b.sqlType() || a.precision() != b.precision() ||
        a.scale() != b.scale() || a.charKind() != b.charKind() || a.qualifier() != b.qualifier() ||
        a.enumType() != b.enumType())
        return false;
    const sqlQueryRep* x = a.owner();
    const sqlQueryRep* y = b.owner();
    if (x == y) return true;
    if (x == nullptr || y == nullptr) return false;
    return x->database() == y->database() && x->roundDecimals() == y->roundDecimals() &&
           x->dateTimeStyle() == y->dateTimeStyle();
}

// Nodes whose value may hold for a run when computed from the instant
// (they mark it with holdForRun).
bool holdsForInstant(const sqlFunction& f) {
    switch (f.kind()) {
        case sqlFnCast:
        case sqlFnCurrentDate:
        case sqlFnCurrentUser:
        case sqlFnDateUtil:
            return f.keepsRunState() == sqlRunStateInstant;
        default:
            return false;
    }
}

// Nodes that keep state over a run that frames do not hold. Every kind is
// named: a new one fails the build here until it is decided.
bool keepsRunState(const sqlFunction& f) {
    switch (static_cast<sqlFunctionKind>(f.kind())) {
        case sqlFnAvg:
        case sqlFnCount:
        case sqlFnExists:
        case sqlFnMinMax:
        case sqlFnQuantComp:
        case sqlFnSubquery:
        case sqlFnSum:
        case sqlFnVariance:
            return true;
        // Its state over a run is the frame's (sqlEvalFrame::Counter).
        case sqlFnCounter:
        // The instant's values are the frame's (sqlEvalFrame::hold).
        case sqlFnCurrentDate:
        case sqlFnCurrentUser:
        case sqlFnAbs:
        case sqlFnAndOr:
        case sqlFnBetween:
        case sqlFnCase:
        case sqlFnCast:
        case sqlFnChar:
        case sqlFnCoalesce:
        case sqlFnColVal:
        case sqlFnCompare:
        case sqlFnConcat:
        case sqlFnDateUtil:
        case sqlFnDecimal:
        case sqlFnExtract:
        case sqlFnFold:
        case sqlFnFormatDateTime:
        case sqlFnHex:
        case sqlFnInList:
        case sqlFnIsNull:
        case sqlFnJustify:
        case sqlFnLength:
        case sqlFnLike:
        case sqlFnLitVal:
        case sqlFnMath:
        case sqlFnMathUtil1:
        case sqlFnNegate:
        case sqlFnNot:
        case sqlFnNullIf:
        case sqlFnPosition:
        case sqlFnPower:
        case sqlFnSign:
        case sqlFnSubstr:
        case sqlFnTimestamp:
        case sqlFnTrim:
            // An aggregate below it is refused in its own right.
            return f.hasAggregate() != 0;
    }
    return true;
}
}  // namespace

int32_t sqlFrameLayout::kindOf(const sqlValueBase* v) {
    for (size_t k = 0; k < kinds_.size(); ++k)
        if (sameKind(*kinds_[k].model, *v)) return static_cast<int32_t>(k);
    kinds_.push_back(Kind{v, {}});
    return static_cast<int32_t>(kinds_.size() - 1);
}

bool sqlFrameLayout::add(sqlQuery* statement) {
    auto* rep = dynamic_cast<sqlQueryRep*>(statement);
    if (rep == nullptr || rep->layout_ != nullptr || rep->oneRow_ == nullptr) return false;
    // The plan: the one-row select and its scan of a table that runs in
    // frames, and nothing else.
    auto* scan = dynamic_cast<sqlBaseTableIterator*>(rep->oneRow_->child());
    if (scan == nullptr || scan->table() == nullptr || !scan->table()->runsInFrames()) return false;
    for (int32_t i = 0; i < rep->iteratorSlots(); ++i) {
        const sqlIterator* it = rep->iteratorAt(i);
        if (it != nullptr && it != rep->oneRow_ && it != scan) return false;
    }
    // Every value but the constants' results changes as the statement runs;
    // those computed from the instant alone get slots of their own, so that
    // a frame keeps them while its instant stays.
    const int32_t functionBase = rep->base(sqlQueryRep::kFunctions);
    const int32_t functions = rep->room_[sqlQueryRep::kFunctions];
    int32_t scratch = 0;
    std::vector<const sqlValueBase*> constants;
    std::vector<sqlFunction*> instant;
    for (int32_t i = 0; i < functions; ++i) {
        auto* f = static_cast<sqlFunction*>(rep->slots_[functionBase + i]);
        if (f == nullptr) continue;
        if (keepsRunState(*f)) return false;
        if (f->scratchBytes() > scratch) scratch = f->scratchBytes();
        if (f->isConstant())
            constants.push_back(f->planResult());
        else if (holdsForInstant(*f))
            instant.push_back(f);
    }
    std::vector<std::pair<sqlValueBase*, int32_t>> changing;
    std::vector<sqlValueBase*> own;
    for (int32_t i = 0; i < rep->valueSlots(); ++i) {
        auto* v = static_cast<sqlValueBase*>(rep->valueAt(i));
        if (v == nullptr) continue;
        bool constant = false;
        for (const sqlValueBase* c : constants) constant = constant || c == v;
        bool held = false;
        for (const sqlFunction* f : instant) held = held || f->planResult() == v;
        if (held)
            own.push_back(v);
        else if (!constant)
            changing.emplace_back(v, kindOf(v));
    }
    // Slots of a kind are taken in order; a kind gets a new one only when
    // this statement needs more of it than any before.
    std::vector<uint32_t> used(kinds_.size(), 0);
    size_t fresh = 0;
    for (const auto& [v, k] : changing)
        if (++used[static_cast<size_t>(k)] > kinds_[static_cast<size_t>(k)].slots.size()) ++fresh;
    if (slotModels_.size() + fresh + own.size() >= sqlValueBase::kNoFrameSlot) return false;
    for (sqlValueBase* v : own) {
        v->setFrameSlot(static_cast<uint16_t>(slotModels_.size()));
        slotModels_.push_back(v);
    }
    for (sqlFunction* f : instant) f->holdInFrames();
    std::fill(used.begin(), used.end(), 0);
    for (const auto& [v, k] : changing) {
        Kind& kind = kinds_[static_cast<size_t>(k)];
        const uint32_t n = used[static_cast<size_t>(k)]++;
        if (n == kind.slots.size()) {
            kind.slots.push_back(static_cast<uint32_t>(slotModels_.size()));
            slotModels_.push_back(kind.model);
        }
        v->setFrameSlot(static_cast<uint16_t>(kind.slots[n]));
    }
    if (scratch > scratchBytes_) scratchBytes_ = scratch;
    for (int32_t i = 0; i < functions; ++i) {
        auto* f = static_cast<sqlFunction*>(rep->slots_[functionBase + i]);
        if (f != nullptr && f->kind() == sqlFnCounter)
            static_cast<sqlCounterFunction*>(f)->setFrameCounter(counters_++);
    }
    rep->layout_ = this;
    scan->runInFrames();
    return true;
}

std::unique_ptr<sqlEvalFrame> sqlFrameLayout::makeFrame(sqlStatusArea* status,
                                                        const void* row) const {
    // What the frame's thread writes stays off the statements' cache lines.
    const fcSmallHeap::PrivateScope apart;
    const sqlValueBase::Unregistered copies;
    std::unique_ptr<sqlEvalFrame> frame(new sqlEvalFrame());
    frame->values_.reserve(slotModels_.size());
    for (const sqlValueBase* model : slotModels_) frame->values_.push_back(model->clone());
    frame->held_.assign(slotModels_.size(), 0);
    frame->scratch_.reset(new char[static_cast<size_t>(scratchBytes_ > 0 ? scratchBytes_ : 1)]);
    frame->counters_.resize(counters_);
    frame->layout_ = this;
    frame->status_ = status;
    frame->row_ = row;
    return frame;
}
