#include "sql/sqlEvalFrame.h"

#include <cstring>
#include <functional>
#include <typeinfo>

#include "sql/sqlBaseTable.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCastFunctions.h"
#include "sql/sqlDateFunctions.h"
#include "sql/sqlFunction.h"
#include "sql/sqlNumericFunctions.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"
#include "sql/sqlValueNodes.h"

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

size_t sqlFrameLayout::ShapeHash::operator()(const Shape& s) const {
    size_t h = std::hash<int32_t>()(s.node);
    for (const int32_t part : {s.variant, s.operand, s.value})
        h = h * 1000003u ^ std::hash<int32_t>()(part);
    return h;
}

namespace {
// Values of one kind have one class, type and size.
size_t kindHash(const sqlValueBase& v) {
    return std::hash<const void*>()(&typeid(v)) * 31u ^
           std::hash<int32_t>()(v.sqlType() * 65599 + v.precision());
}
}  // namespace

int32_t sqlFrameLayout::kindOf(const sqlValueBase* v) {
    std::vector<uint32_t>& candidates = kindsByHash_[kindHash(*v)];
    for (const uint32_t k : candidates)
        if (sameKind(*kinds_[k].model, *v)) return static_cast<int32_t>(k);
    candidates.push_back(static_cast<uint32_t>(kinds_.size()));
    kinds_.push_back(Kind{v, {}});
    return static_cast<int32_t>(kinds_.size() - 1);
}

int32_t sqlFrameLayout::shapeOf(const sqlFunction* f, std::vector<int32_t>& known, Undo& undo) {
    int32_t& shape = known[static_cast<size_t>(f->registryIndex())];
    if (shape != -2) return shape;
    shape = -1;
    if (!holdsForInstant(*f)) return shape;
    int32_t variant = 0;
    const sqlFunction* operand = nullptr;
    switch (f->kind()) {
        case sqlFnCurrentDate:
            variant = static_cast<const sqlCurrentDateFunction*>(f)->which();
            break;
        case sqlFnCurrentUser:
            break;
        case sqlFnDateUtil:
            variant = static_cast<const sqlDateUtilFunction*>(f)->function();
            operand = static_cast<const sqlDateUtilFunction*>(f)->operand();
            break;
        case sqlFnCast:
            operand = static_cast<const sqlCastFunction*>(f)->operand();
            break;
        default:
            return shape;
    }
    // Over an operand computed from the instant alone, or none: a constant
    // operand's value is not part of the shape.
    int32_t operandShape = -1;
    if (operand != nullptr) {
        if (operand->statement() != f->statement()) return shape;
        operandShape = shapeOf(operand, known, undo);
        if (operandShape < 0) return shape;
    }
    const Shape key{f->kind(), variant, operandShape, kindOf(f->planResult())};
    const auto [at, added] = shapes_.try_emplace(key, static_cast<int32_t>(shapeSlots_.size()));
    if (added) {
        shapeSlots_.push_back(sqlValueBase::kNoFrameSlot);
        undo.shapes.push_back(key);
    }
    shape = at->second;
    return shape;
}

void sqlFrameLayout::takeBack(const Undo& undo) {
    while (kinds_.size() > undo.kinds) {
        kindsByHash_[kindHash(*kinds_.back().model)].pop_back();
        kinds_.pop_back();
    }
    for (const Shape& key : undo.shapes) shapes_.erase(key);
    shapeSlots_.resize(shapeSlots_.size() - undo.shapes.size());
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
    // Every value but the constants' results changes as the statement runs.
    // Those computed from the instant alone are kept while a frame's
    // instant stays: each gets a slot of its shape, one for every node of
    // that shape in the layout, or, without one, a slot of its own. The
    // roles by value registry index: constant, changing, own, or the shape.
    constexpr int32_t kChanging = -1;
    constexpr int32_t kConstant = -2;
    constexpr int32_t kOwn = -3;
    const int32_t functionBase = rep->base(sqlQueryRep::kFunctions);
    const int32_t functions = rep->room_[sqlQueryRep::kFunctions];
    std::vector<int32_t> role(static_cast<size_t>(rep->valueSlots()), kChanging);
    std::vector<int32_t> known(static_cast<size_t>(functions), -2);
    std::vector<sqlFunction*> instant;
    Undo undo{kinds_.size(), {}};
    int32_t scratch = 0;
    for (int32_t i = 0; i < functions; ++i) {
        auto* f = static_cast<sqlFunction*>(rep->slots_[functionBase + i]);
        if (f == nullptr) continue;
        if (keepsRunState(*f)) {
            takeBack(undo);
            return false;
        }
        if (f->scratchBytes() > scratch) scratch = f->scratchBytes();
        const sqlValueBase* result = f->planResult();
        const int32_t at = result != nullptr ? result->registryIndex() : -1;
        if (at < 0 || at >= rep->valueSlots() || rep->valueAt(at) != result) continue;
        int32_t& r = role[static_cast<size_t>(at)];
        if (f->isConstant()) {
            r = kConstant;
        } else if (holdsForInstant(*f)) {
            instant.push_back(f);
            const int32_t shape = shapeOf(f, known, undo);
            r = shape >= 0 ? shape : kOwn;
        }
    }
    std::vector<std::pair<sqlValueBase*, int32_t>> changing;
    for (int32_t i = 0; i < rep->valueSlots(); ++i) {
        auto* v = static_cast<sqlValueBase*>(rep->valueAt(i));
        if (v != nullptr && role[static_cast<size_t>(i)] == kChanging)
            changing.emplace_back(v, kindOf(v));
    }
    // Slots of a kind are taken in order; a kind gets a new one only when
    // this statement needs more of it than any before; a shape gets one
    // when it is new.
    // used_: how many slots of each kind the statement has taken (zero
    // again after each use, so that a statement costs only its own size).
    std::vector<uint32_t>& used = used_;
    if (used.size() < kinds_.size()) used.resize(kinds_.size(), 0);
    auto clearUsed = [&used, &changing] {
        for (const auto& [v, k] : changing) used[static_cast<size_t>(k)] = 0;
    };
    size_t fresh = 0;
    for (const auto& [v, k] : changing)
        if (++used[static_cast<size_t>(k)] > kinds_[static_cast<size_t>(k)].slots.size()) ++fresh;
    for (const int32_t r : role)
        if (r == kOwn) ++fresh;
    fresh += undo.shapes.size();
    clearUsed();
    if (slotModels_.size() + fresh > kSlotLimit) {
        takeBack(undo);
        refusedAtLimit_++;
        return false;
    }
    auto newSlot = [this](const sqlValueBase* model) {
        slotModels_.push_back(model);
        return static_cast<uint16_t>(slotModels_.size() - 1);
    };
    for (int32_t i = 0; i < rep->valueSlots(); ++i) {
        const int32_t r = role[static_cast<size_t>(i)];
        if (r == kChanging || r == kConstant) continue;
        auto* v = static_cast<sqlValueBase*>(rep->valueAt(i));
        if (r == kOwn) {
            v->setFrameSlot(newSlot(v));
            continue;
        }
        uint32_t& slot = shapeSlots_[static_cast<size_t>(r)];
        if (slot == sqlValueBase::kNoFrameSlot) slot = newSlot(v);
        v->setFrameSlot(static_cast<uint16_t>(slot));
    }
    for (sqlFunction* f : instant) f->holdInFrames();
    for (const auto& [v, k] : changing) {
        Kind& kind = kinds_[static_cast<size_t>(k)];
        const uint32_t n = used[static_cast<size_t>(k)]++;
        if (n == kind.slots.size()) kind.slots.push_back(newSlot(kind.model));
        v->setFrameSlot(static_cast<uint16_t>(kind.slots[n]));
    }
    clearUsed();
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
