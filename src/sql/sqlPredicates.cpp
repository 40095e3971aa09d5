#include "sql/sqlPredicates.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/traceNew.h"
#include "foundation/ucString.h"
#include "foundation/ucUtf8.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCode.h"
#include "sql/sqlCodeSetMode.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

static const char kTraceFile[] = "sql/sqlPredicates.cpp";

namespace {

// AND of two partial truths.
constexpr int32_t kAndTruth[3][3] = {{0, 1, 0}, {1, 1, 1}, {0, 1, 2}};

int32_t flagsFrom(sqlFunction* const* nodes, int32_t count, bool wantConstant) {
    for (int32_t i = 0; i < count; ++i) {
        if (nodes[i] == nullptr) continue;
        if (wantConstant && !nodes[i]->isConstant()) return 0;
        if (!wantConstant && nodes[i]->hasAggregate()) return 1;
    }
    return wantConstant ? 1 : 0;
}

// The scan and key position of a column reference to an index column of
// the binding operator's own scan; null otherwise.
sqlBaseTableIterator* keyColumn(sqlFunction* node, int32_t* key) {
    sqlColValFunction* c = node->asColVal();
    if (c == nullptr) return nullptr;
    *key = c->localKeyPosition();
    if (*key < 0) return nullptr;
    return static_cast<sqlBaseTableIterator*>(c->columnDesc().scan);
}

bool constantNotNull(const sqlFunction* node) {
    return node->isConstant() && node->resultValue() != nullptr && !node->resultValue()->isNull();
}

bool sameFamily(const sqlFunction* a, const sqlFunction* b) {
    return a->resultValue()->family() == b->resultValue()->family();
}

}  // namespace

int32_t sqlForwardAccumulate(sqlFunction* const* operands, int32_t count, int32_t newGroup) {
    for (int32_t i = 0; i < count; ++i) {
        sqlFunction* f = operands[i];
        if (f == nullptr || !f->hasAggregate() || f->isConstant()) continue;
        if (f->accumulate(newGroup) != 0) return -1;
    }
    return 0;
}

// ---- Comparison ----

sqlCompareFunction::sqlCompareFunction(sqlQueryRep* statement, int32_t token, int32_t code,
                                       sqlFunction* left, sqlFunction* right)
    : sqlFunction(statement, sqlFnCompare, token), code_(code), left_(left), right_(right) {
    sqlFunction* ops[] = {left, right};
    hasAggregate_ = flagsFrom(ops, 2, false);
    constant_ = flagsFrom(ops, 2, true);
}

int32_t sqlCompareFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (left_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (right_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (resolveEnumOperands(left_, right_) != 0) return -1;
    if (coerceLiteral(left_, right_) != 0) return -1;
    if (!sameFamily(left_, right_)) {
        statement_->setTypeMismatch(token_, left_->resultValue(), right_->resultValue(), getName());
        return -1;
    }
    makeBooleanResult();
    cost_ = left_->cost() + right_->cost() + 2;
    return fold();
}

int32_t sqlCompareFunction::getSearchArg(int32_t* handled) {
    *handled = 0;
    if (code_ == sqlCmpNotEqual) return 0;
    int32_t key = -1;
    if (sqlBaseTableIterator* scan = keyColumn(left_, &key);
        scan != nullptr && constantNotNull(right_))
        return scan->addKeyBound(key, code_, right_->resultValue(), handled);
    if (sqlBaseTableIterator* scan = keyColumn(right_, &key);
        scan != nullptr && constantNotNull(left_))
        return scan->addKeyBound(key, sqlSwappedCompare[code_], left_->resultValue(), handled);
    return 0;
}

int32_t sqlCompareFunction::accumulate(int32_t newGroup) {
    sqlFunction* ops[] = {left_, right_};
    return sqlForwardAccumulate(ops, 2, newGroup);
}

int32_t sqlCompareFunction::evaluate() {
    if (evaluateOperand(left_) != 0) return -1;
    const sqlValueBase* l = left_->resultValue();
    if (l->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    if (evaluateOperand(right_) != 0) return -1;
    const sqlValueBase* r = right_->resultValue();
    if (r->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    setTruth(sqlValueBase::compareOp(*l, *r, code_));
    return 0;
}

void sqlCompareFunction::reset() {
    left_->reset();
    right_->reset();
}

int32_t sqlCompareFunction::keepsRunState() const {
    return std::max(left_->keepsRunState(), right_->keepsRunState());
}

const char* sqlCompareFunction::getName() const {
    static const char* const names[] = {"==", "!=", "<", ">", "<=", ">="};
    return code_ >= 0 && code_ < 6 ? names[code_] : "unknown";
}

// ---- BETWEEN ----

sqlBetweenFunction::sqlBetweenFunction(sqlQueryRep* statement, int32_t token, sqlFunction* tested,
                                       sqlFunction* lower, sqlFunction* upper, int32_t negated)
    : sqlFunction(statement, sqlFnBetween, token),
      tested_(tested),
      lower_(lower),
      upper_(upper),
      negated_(negated) {
    sqlFunction* ops[] = {tested, lower, upper};
    hasAggregate_ = flagsFrom(ops, 3, false);
    constant_ = flagsFrom(ops, 3, true);
}

int32_t sqlBetweenFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (tested_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (lower_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (upper_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (resolveEnumOperands(tested_, lower_) != 0) return -1;
    if (resolveEnumOperands(tested_, upper_) != 0) return -1;
    if (coerceLiteral(tested_, lower_) != 0) return -1;
    if (coerceLiteral(tested_, upper_) != 0) return -1;
    for (sqlFunction* bound : {lower_, upper_}) {
        if (!sameFamily(tested_, bound)) {
            statement_->setTypeMismatch(token_, tested_->resultValue(), bound->resultValue(),
                                        getName());
            return -1;
        }
    }
    makeBooleanResult();
    cost_ = tested_->cost() + lower_->cost() + upper_->cost() + 2;
    return fold();
}

int32_t sqlBetweenFunction::getSearchArg(int32_t* handled) {
    *handled = 0;
    if (negated_) return 0;
    int32_t key = -1;
    sqlBaseTableIterator* scan = keyColumn(tested_, &key);
    if (scan == nullptr || !constantNotNull(lower_) || !constantNotNull(upper_)) return 0;
    int32_t h1 = 0;
    int32_t h2 = 0;
    if (scan->addKeyBound(key, sqlCmpGreaterEqual, lower_->resultValue(), &h1) != 0) return -1;
    if (scan->addKeyBound(key, sqlCmpLessEqual, upper_->resultValue(), &h2) != 0) return -1;
    *handled = h1 && h2 ? 1 : 0;
    return 0;
}

int32_t sqlBetweenFunction::accumulate(int32_t newGroup) {
    sqlFunction* ops[] = {tested_, lower_, upper_};
    return sqlForwardAccumulate(ops, 3, newGroup);
}

int32_t sqlBetweenFunction::evaluate() {
    if (evaluateOperand(tested_) != 0) return -1;
    const sqlValueBase* t = tested_->resultValue();
    if (t->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    int32_t t1 = sqlTruthUnknown;
    int32_t t2 = sqlTruthUnknown;
    if (evaluateOperand(lower_) != 0) return -1;
    if (!lower_->resultValue()->isNull())
        t1 = sqlValueBase::compareOp(*t, *lower_->resultValue(), sqlCmpGreaterEqual);
    if (evaluateOperand(upper_) != 0) return -1;
    if (!upper_->resultValue()->isNull())
        t2 = sqlValueBase::compareOp(*t, *upper_->resultValue(), sqlCmpLessEqual);
    const int32_t truth = kAndTruth[t1][t2];
    setTruth(negated_ ? sqlNotTruth[truth] : truth);
    return 0;
}

void sqlBetweenFunction::reset() {
    tested_->reset();
    lower_->reset();
    upper_->reset();
}

int32_t sqlBetweenFunction::keepsRunState() const {
    return std::max({tested_->keepsRunState(), lower_->keepsRunState(), upper_->keepsRunState()});
}

// ---- LIKE ----

sqlLikeFunction::sqlLikeFunction(sqlQueryRep* statement, int32_t token, sqlFunction* subject,
                                 sqlFunction* pattern, sqlFunction* escape, int32_t negated)
    : sqlFunction(statement, sqlFnLike, token),
      subject_(subject),
      pattern_(pattern),
      escape_(escape),
      negated_(negated) {
    sqlFunction* ops[] = {subject, pattern, escape};
    hasAggregate_ = flagsFrom(ops, 3, false);
    constant_ = flagsFrom(ops, 3, true);
}

sqlLikeFunction::~sqlLikeFunction() { delete[] block_; }

void sqlLikeFunction::splitPattern() {
    if (constant_ || escape_ != nullptr || !pattern_->isConstant()) return;
    const sqlValueBase* p = pattern_->resultValue();
    if (p->isNull()) return;
    const char* bytes = p->charData();
    const int32_t length = p->charLength();
    int32_t runs = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (bytes[i] == '_') return;
        if (bytes[i] == '%' && (i == 0 || bytes[i - 1] != '%')) ++runs;
        if (bytes[i] != '%' && (i == 0 || bytes[i - 1] == '%')) ++count;
    }
    const size_t pieceBytes = static_cast<size_t>(count) * sizeof(Piece);
    block_ = new (kTraceFile, __LINE__, 0) char[pieceBytes + static_cast<size_t>(length) + 1];
    auto* pieces = reinterpret_cast<Piece*>(block_);
    int32_t start = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != '%') continue;
        if (i > start) pieces[pieceCount_++] = Piece{start, i - start};
        start = i + 1;
    }
    if (length > 0) std::memcpy(block_ + pieceBytes, bytes, static_cast<size_t>(length));
    hasRun_ = runs > 0 ? 1 : 0;
    openStart_ = length > 0 && bytes[0] == '%' ? 1 : 0;
    openEnd_ = length > 0 && bytes[length - 1] == '%' ? 1 : 0;
    split_ = 1;
}

// The leftmost place of each piece after the one before is as good as any
// other: a later place leaves less of the subject to the pieces that follow.
bool sqlLikeFunction::matchPieces(const char* subject, int32_t length) const {
    const Piece* const piece = pieces();
    const char* const pattern = patternBytes();
    if (!hasRun_) {
        const int32_t n = pieceCount_ > 0 ? piece[0].length : 0;
        return length == n &&
               (n == 0 || std::memcmp(subject, pattern, static_cast<size_t>(n)) == 0);
    }
    int32_t first = 0;
    int32_t last = pieceCount_;
    int32_t from = 0;
    int32_t end = length;
    if (!openStart_) {
        const Piece& p = piece[first++];
        if (length < p.length ||
            std::memcmp(subject, pattern + p.offset, static_cast<size_t>(p.length)) != 0)
            return false;
        from = p.length;
    }
    if (!openEnd_) {
        const Piece& p = piece[--last];
        if (end - from < p.length || std::memcmp(subject + end - p.length, pattern + p.offset,
                                                 static_cast<size_t>(p.length)) != 0)
            return false;
        end -= p.length;
    }
    const std::string_view s(subject, static_cast<size_t>(length));
    for (int32_t i = first; i < last; ++i) {
        const Piece& p = piece[i];
        if (end - from < p.length) return false;
        const size_t at =
            s.substr(0, static_cast<size_t>(end))
                .find(std::string_view(pattern + p.offset, static_cast<size_t>(p.length)),
                      static_cast<size_t>(from));
        if (at == std::string_view::npos) return false;
        from = static_cast<int32_t>(at) + p.length;
    }
    return true;
}

int32_t sqlLikeFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (subject_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (pattern_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (escape_ != nullptr && escape_->bind(scope, inAggregate, grouped) != 0) return -1;
    for (sqlFunction* f : {subject_, pattern_, escape_}) {
        if (f != nullptr && !sqlValueBase::isCharacter(*f->resultValue())) {
            setOperandTypeError(sqlCodeCharacterExpected, f);
            return -1;
        }
    }
    makeBooleanResult();
    cost_ = subject_->cost() + pattern_->cost() + 2 + (escape_ != nullptr ? escape_->cost() : 0);
    // A constant pattern without '_' or ESCAPE is split once; any other
    // gets space for the matcher, so that no pattern the operand can hold
    // makes a row allocate.
    splitPattern();
    if (!split_) {
        const int32_t bytes = ucLikeScratchBytes(pattern_->resultValue()->precision());
        if (bytes > 0) {
            block_ = new (kTraceFile, __LINE__, 0) char[static_cast<size_t>(bytes)];
            scratchBytes_ = bytes;
        }
    }
    return fold();
}

int32_t sqlLikeFunction::getSearchArg(int32_t* handled) {
    *handled = 0;
    if (negated_ || escape_ != nullptr) return 0;
    int32_t key = -1;
    sqlBaseTableIterator* scan = keyColumn(subject_, &key);
    if (scan == nullptr || !constantNotNull(pattern_)) return 0;
    const sqlValueBase* p = pattern_->resultValue();
    const char* bytes = p->charData();
    int32_t n = 0;
    while (n < p->charLength() && bytes[n] != '%' && bytes[n] != '_') ++n;
    if (n == 0) return 0;
    return scan->addLikePrefix(key, bytes, n);
}

int32_t sqlLikeFunction::accumulate(int32_t newGroup) {
    sqlFunction* ops[] = {subject_, pattern_, escape_};
    return sqlForwardAccumulate(ops, 3, newGroup);
}

int32_t sqlLikeFunction::evaluate() {
    if (evaluateOperand(subject_) != 0) return -1;
    const sqlValueBase* s = subject_->resultValue();
    if (s->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    if (evaluateOperand(pattern_) != 0) return -1;
    const sqlValueBase* p = pattern_->resultValue();
    if (p->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    char escape[8] = {};
    if (escape_ != nullptr) {
        if (evaluateOperand(escape_) != 0) return -1;
        const sqlValueBase* e = escape_->resultValue();
        if (e->isNull()) {
            setTruth(sqlTruthUnknown);
            return 0;
        }
        const char* text = e->charData();
        int32_t n = e->charLength();
        if (n > 1) n = ucTrimPad(&text, n, 1, ' ');
        const bool valid = n > 0 && n == ucUtf8CharLen(text) && (n == 1 || sqlCodeSetMode >= 2);
        if (!valid) {
            statement_->setCodeAtToken(sqlCodeNotOneCharacter, escape_->token(),
                                       escape_->getName());
            return -1;
        }
        for (int32_t i = 0; i < n; ++i) escape[i] = text[i];
    }
    const int match =
        split_ ? matchPieces(s->charData(), s->charLength())
               : ucLikeMatch(s->charData(), s->charLength(), p->charData(), p->charLength(), '%',
                             '_', escape_ != nullptr ? escape : nullptr,
                             statement_->inFrame() ? sqlActiveFrame->scratch() : block_,
                             scratchBytes_);
    const int32_t truth = match ? sqlTruthTrue : sqlTruthFalse;
    setTruth(negated_ ? sqlNotTruth[truth] : truth);
    return 0;
}

void sqlLikeFunction::reset() {
    subject_->reset();
    pattern_->reset();
    if (escape_ != nullptr) escape_->reset();
}

int32_t sqlLikeFunction::keepsRunState() const {
    return std::max({subject_->keepsRunState(), pattern_->keepsRunState(),
                     escape_ != nullptr ? escape_->keepsRunState() : sqlRunStateNone});
}

// ---- IN with a list ----

sqlInListFunction::sqlInListFunction(sqlQueryRep* statement, int32_t token, sqlFunction* subject,
                                     sqlValueListCell* items, int32_t negated)
    : sqlFunction(statement, sqlFnInList, token), subject_(subject), negated_(negated) {
    for (sqlValueListCell* c = items; c != nullptr; c = c->next) ++itemCount_;
    if (itemCount_ > 0) {
        items_ = new (kTraceFile, __LINE__, 0) sqlFunction*[static_cast<size_t>(itemCount_)];
        int32_t i = 0;
        for (sqlValueListCell* c = items; c != nullptr; c = c->next) items_[i++] = c->expression;
    }
    hasAggregate_ = subject->hasAggregate() || flagsFrom(items_, itemCount_, false) ? 1 : 0;
    constant_ = subject->isConstant() && flagsFrom(items_, itemCount_, true) ? 1 : 0;
}

sqlInListFunction::~sqlInListFunction() {
    delete[] items_;
    delete[] padded_;
    delete[] exact_;
    delete[] keyBytes_;
    delete[] integers_;
}

int32_t sqlInListFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (subject_->bind(scope, inAggregate, grouped) != 0) return -1;
    cost_ = subject_->cost() + 2;
    for (int32_t i = 0; i < itemCount_; ++i) {
        sqlFunction* item = items_[i];
        if (item->bind(scope, inAggregate, grouped) != 0) return -1;
        if (resolveEnumOperands(subject_, item) != 0) return -1;
        if (coerceLiteral(subject_, item) != 0) return -1;
        if (!sameFamily(subject_, item)) {
            statement_->setTypeMismatch(token_, subject_->resultValue(), item->resultValue(),
                                        getName());
            return -1;
        }
        cost_ += item->cost();
    }
    makeBooleanResult();
    if (constant_) return fold();
    sortByCost(items_, itemCount_);
    makeLookup();
    return 0;
}

namespace {

// Items below this count are compared one by one.
constexpr int32_t kLookupMinItems = 4;

bool isBinaryInteger(const sqlValueBase& v) {
    return sqlValueBase::isSmallInt(v) || sqlValueBase::isInteger(v) || sqlValueBase::isLargeInt(v);
}

int32_t withoutTrailingBlanks(const char* bytes, int32_t length) {
    while (length > 0 && bytes[length - 1] == ' ') --length;
    return length;
}

template <typename Key>
bool textLess(const Key& a, const Key& b) {
    const int32_t common = a.length < b.length ? a.length : b.length;
    const int c = common > 0 ? std::memcmp(a.bytes, b.bytes, static_cast<size_t>(common)) : 0;
    return c != 0 ? c < 0 : a.length < b.length;
}

template <typename Key>
bool containsText(const Key* keys, int32_t count, const Key& wanted) {
    const Key* end = keys + count;
    const Key* at = std::lower_bound(keys, end, wanted, textLess<Key>);
    return at != end && !textLess(wanted, *at);
}

}  // namespace

// Only constant items qualify, so the outcome of a row is decided by the
// subject alone: some item equal to it (as compare tells), or none, which
// leaves FALSE whatever the items (NULL items included) as the item-by-item
// test does. The subject's and items' types are fixed at bind.
void sqlInListFunction::makeLookup() {
    if (itemCount_ < kLookupMinItems || hasAggregate_) return;
    const sqlValueBase* subject = subject_->resultValue();
    const bool text = sqlValueBase::isCharacter(*subject);
    const bool integer = isBinaryInteger(*subject);
    if (!text && !integer) return;
    int32_t bytes = 0;
    for (int32_t i = 0; i < itemCount_; ++i) {
        if (!items_[i]->isConstant()) return;
        const sqlValueBase* v = items_[i]->resultValue();
        if (v->isNull()) continue;
        if (text ? !sqlValueBase::isCharacter(*v) : !isBinaryInteger(*v)) return;
        if (text) bytes += v->charLength();
    }
    if (integer) {
        integers_ = new (kTraceFile, __LINE__, 0) int64_t[static_cast<size_t>(itemCount_)];
        for (int32_t i = 0; i < itemCount_; ++i) {
            const sqlValueBase* v = items_[i]->resultValue();
            int64_t n = 0;
            if (!v->isNull() && v->getInt64(n) == 0) integers_[integerCount_++] = n;
        }
        std::sort(integers_, integers_ + integerCount_);
        lookup_ = kLookupInteger;
        return;
    }
    // CHAR on either side compares blank-padded, two VARCHARs exactly.
    const bool subjectPadded = subject->charKind() != 2;
    padded_ = new (kTraceFile, __LINE__, 0) TextKey[static_cast<size_t>(itemCount_)];
    exact_ = new (kTraceFile, __LINE__, 0) TextKey[static_cast<size_t>(itemCount_)];
    keyBytes_ = new (kTraceFile, __LINE__, 0) char[static_cast<size_t>(bytes > 0 ? bytes : 1)];
    char* next = keyBytes_;
    for (int32_t i = 0; i < itemCount_; ++i) {
        const sqlValueBase* v = items_[i]->resultValue();
        if (v->isNull()) continue;
        int32_t length = v->charLength();
        if (length > 0) std::memcpy(next, v->charData(), static_cast<size_t>(length));
        if (subjectPadded || v->charKind() != 2)
            padded_[paddedCount_++] = TextKey{next, withoutTrailingBlanks(next, length)};
        else
            exact_[exactCount_++] = TextKey{next, length};
        next += length;
    }
    std::sort(padded_, padded_ + paddedCount_, textLess<TextKey>);
    std::sort(exact_, exact_ + exactCount_, textLess<TextKey>);
    lookup_ = kLookupText;
}

bool sqlInListFunction::lookupText(const sqlValueBase& subject) const {
    const TextKey s{subject.charData(), subject.charLength()};
    if (exactCount_ > 0 && containsText(exact_, exactCount_, s)) return true;
    if (paddedCount_ == 0) return false;
    return containsText(padded_, paddedCount_,
                        TextKey{s.bytes, withoutTrailingBlanks(s.bytes, s.length)});
}

bool sqlInListFunction::lookupInteger(const sqlValueBase& subject) const {
    int64_t n = 0;
    if (subject.getInt64(n) != 0) return false;
    return std::binary_search(integers_, integers_ + integerCount_, n);
}

int32_t sqlInListFunction::accumulate(int32_t newGroup) {
    if (sqlForwardAccumulate(&subject_, 1, newGroup) != 0) return -1;
    return sqlForwardAccumulate(items_, itemCount_, newGroup);
}

int32_t sqlInListFunction::evaluate() {
    if (evaluateOperand(subject_) != 0) return -1;
    const sqlValueBase* s = subject_->resultValue();
    if (s->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    int32_t truth = sqlTruthUnknown;
    if (lookup_ != kLookupNone) {
        const bool found = lookup_ == kLookupText ? lookupText(*s) : lookupInteger(*s);
        truth = found ? sqlTruthTrue : sqlTruthFalse;
        setTruth(negated_ ? sqlNotTruth[truth] : truth);
        return 0;
    }
    for (int32_t i = 0; i < itemCount_; ++i) {
        if (evaluateOperand(items_[i]) != 0) return -1;
        const sqlValueBase* v = items_[i]->resultValue();
        truth = v->isNull() ? sqlTruthFalse : sqlValueBase::compareOp(*s, *v, sqlCmpEqual);
        if (truth == sqlTruthTrue) break;
    }
    setTruth(negated_ ? sqlNotTruth[truth] : truth);
    return 0;
}

void sqlInListFunction::reset() {
    subject_->reset();
    // Constant items without aggregates keep nothing from a run.
    if (lookup_ != kLookupNone) return;
    for (int32_t i = 0; i < itemCount_; ++i) items_[i]->reset();
}

int32_t sqlInListFunction::keepsRunState() const {
    int32_t state = subject_->keepsRunState();
    if (lookup_ != kLookupNone) return state;
    for (int32_t i = 0; i < itemCount_; ++i) state = std::max(state, items_[i]->keepsRunState());
    return state;
}

// ---- IS NULL ----

sqlIsNullFunction::sqlIsNullFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                     int32_t negated)
    : sqlFunction(statement, sqlFnIsNull, token), operand_(operand), negated_(negated) {
    hasAggregate_ = operand->hasAggregate();
    constant_ = operand->isConstant();
}

int32_t sqlIsNullFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    makeBooleanResult();
    cost_ = operand_->cost() + 2;
    return fold();
}

int32_t sqlIsNullFunction::accumulate(int32_t newGroup) {
    return sqlForwardAccumulate(&operand_, 1, newGroup);
}

int32_t sqlIsNullFunction::evaluate() {
    if (evaluateOperand(operand_) != 0) return -1;
    const int32_t truth = operand_->resultValue()->isNull() ? sqlTruthTrue : sqlTruthFalse;
    setTruth(negated_ ? sqlNotTruth[truth] : truth);
    return 0;
}
