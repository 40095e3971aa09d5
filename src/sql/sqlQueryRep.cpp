#include "sql/sqlQueryRep.h"

#include <climits>
#include <cstring>

#include "foundation/fcAlloc.h"
#include "foundation/fcAssert.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcSmallHeap.h"
#include "foundation/traceNew.h"
#include "sql/sqlCode.h"
#include "sql/sqlFunction.h"
#include "sql/sqlIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlParseActions.h"
#include "sql/sqlScope.h"
#include "sql/sqlSelectIterator.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"

static const char kTraceFile[] = "sql/sqlQueryRep.cpp";

sqlParseStep sqlStatementParseStep = sqlParse;
sqlConditionPlanStep sqlStatementConditionPlanStep = sqlBuildConditionPlan;

namespace {

// Room of the bounded buffers that value texts and type names are written
// into: a text longer than the room less one byte is cut.
constexpr int kValueTextRoom = 300;     // 299 bytes
constexpr int kOverflowTextRoom = 200;  // 199 bytes, each of the two values of -403
constexpr int kTypeNameRoom = 100;      // 99 bytes

// Room of a kind of registry when its first object comes.
constexpr int32_t kFirstRegistryRoom = 8;

// A value's text or type name in a caller's buffer of room bytes, cut to
// fit and NUL-terminated.
class boundedText {
  public:
    boundedText(char* buffer, int room) : out_(buffer, room), buffer_(buffer) {}
    fcOutStream& stream() { return out_; }
    const char* text() {
        buffer_[out_.position()] = '\0';
        return buffer_;
    }

  private:
    fcBufOutStream out_;
    char* buffer_;
};

const char* valueText(const sqlValue* value, char* buffer, int room) {
    boundedText t(buffer, room);
    if (value != nullptr) value->appendText(t.stream());
    return t.text();
}

const char* typeName(const sqlValue* value, char* buffer, int room) {
    boundedText t(buffer, room);
    if (value != nullptr) value->appendTypeName(t.stream());
    return t.text();
}

}  // namespace

sqlQueryRep::sqlQueryRep(sqlDatabase* database, sqlStatusArea* status)
    : database_(database), status_(status) {}

sqlQueryRep::~sqlQueryRep() {
    // Its layout is gone (it goes first) or makes no more frames.
    layout_ = nullptr;
    reset();
}

sqlQueryRep* sqlQueryRep::create(sqlDatabase* database, sqlStatusArea* status) {
    return new (kTraceFile, __LINE__, 0) sqlQueryRep(database, status);
}

void sqlQueryRep::destroy(sqlQuery* statement) { delete statement; }

// ---- Registries ----

int32_t sqlQueryRep::put(int32_t kind, void* object) {
    int32_t index = hint_[kind];
    const int32_t first = base(kind);
    while (index < room_[kind] && slots_[first + index] != nullptr) ++index;
    if (index >= room_[kind]) {
        // Doubling: a statement of 10^5 nodes must not copy its registry
        // 10^4 times.
        int32_t room[3] = {room_[0], room_[1], room_[2]};
        const int64_t want =
            room_[kind] > 0 ? 2 * static_cast<int64_t>(room_[kind]) : kFirstRegistryRoom;
        room[kind] = want > INT32_MAX ? INT32_MAX : static_cast<int32_t>(want);
        if (index >= room[kind])
            fcAllocExhausted(kTraceFile, __LINE__, static_cast<size_t>(want) * sizeof(void*));
        setRooms(room);
    }
    slots_[base(kind) + index] = object;
    hint_[kind] = index + 1;
    return index;
}

void sqlQueryRep::remove(int32_t kind, int32_t index) {
    if (index < 0 || index >= room_[kind]) return;
    slots_[base(kind) + index] = nullptr;
    if (index < hint_[kind]) hint_[kind] = index;
}

void sqlQueryRep::releaseSlots() {
    const size_t total = static_cast<size_t>(room_[kValues]) +
                         static_cast<size_t>(room_[kFunctions]) +
                         static_cast<size_t>(room_[kIterators]);
    fcSmallHeap::release(slots_, total * sizeof(void*));
}

void sqlQueryRep::setRooms(const int32_t (&room)[3]) {
    const int64_t total = static_cast<int64_t>(room[0]) + room[1] + room[2];
    if (total > INT32_MAX)
        fcAllocExhausted(kTraceFile, __LINE__, static_cast<size_t>(total) * sizeof(void*));
    void** fresh = nullptr;
    if (total > 0) {
        fresh =
            static_cast<void**>(fcSmallHeap::allocate(static_cast<size_t>(total) * sizeof(void*)));
        int32_t to = 0;
        for (int32_t kind = kValues; kind <= kIterators; ++kind) {
            const int32_t from = base(kind);
            const int32_t kept = room[kind] < room_[kind] ? room[kind] : room_[kind];
            for (int32_t i = 0; i < kept; ++i) fresh[to + i] = slots_[from + i];
            for (int32_t i = kept; i < room[kind]; ++i) fresh[to + i] = nullptr;
            to += room[kind];
        }
    }
    releaseSlots();
    slots_ = fresh;
    for (int32_t kind = kValues; kind <= kIterators; ++kind) {
        room_[kind] = room[kind];
        if (hint_[kind] > room[kind]) hint_[kind] = room[kind];
    }
}

void sqlQueryRep::shrinkRegistries() {
    int32_t room[3];
    for (int32_t kind = kValues; kind <= kIterators; ++kind) {
        const int32_t first = base(kind);
        int32_t used = room_[kind];
        while (used > 0 && slots_[first + used - 1] == nullptr) --used;
        room[kind] = used;
    }
    if (room[0] != room_[0] || room[1] != room_[1] || room[2] != room_[2]) setRooms(room);
}

int32_t sqlQueryRep::registerValue(sqlValue* value) { return put(kValues, value); }

void sqlQueryRep::unregisterValue(int32_t index) { remove(kValues, index); }

int32_t sqlQueryRep::registerFunction(sqlFunction* node) { return put(kFunctions, node); }

void sqlQueryRep::unregisterFunction(int32_t index) { remove(kFunctions, index); }

int32_t sqlQueryRep::registerIterator(sqlIterator* iterator) { return put(kIterators, iterator); }

void sqlQueryRep::unregisterIterator(int32_t index) { remove(kIterators, index); }

// ---- Parser list cells ----

sqlSelectItemCell* sqlQueryRep::newParseCell(sqlFunction* expression, int32_t starToken,
                                             const char* schema, const char* table,
                                             int32_t aliasToken) {
    auto* c = new (kTraceFile, __LINE__, 0) sqlSelectItemCell{
        selectItemCells_, nullptr, expression, starToken, schema, table, aliasToken};
    selectItemCells_ = c;
    return c;
}

sqlGroupingCell* sqlQueryRep::newGroupingCell(int32_t token) {
    auto* c = new (kTraceFile, __LINE__, 0) sqlGroupingCell{groupingCells_, nullptr, token};
    groupingCells_ = c;
    return c;
}

sqlSortKeyCell* sqlQueryRep::newSortKeyCell(int32_t token, int32_t descending) {
    auto* c =
        new (kTraceFile, __LINE__, 0) sqlSortKeyCell{sortKeyCells_, nullptr, token, descending};
    sortKeyCells_ = c;
    return c;
}

sqlValueListCell* sqlQueryRep::newValueListCell(sqlFunction* expression) {
    auto* c = new (kTraceFile, __LINE__, 0) sqlValueListCell{valueListCells_, nullptr, expression};
    valueListCells_ = c;
    return c;
}

sqlWhenCell* sqlQueryRep::newWhenCell(int32_t whenToken, sqlFunction* condition, int32_t thenToken,
                                      sqlFunction* result) {
    auto* c = new (kTraceFile, __LINE__, 0)
        sqlWhenCell{whenCells_, nullptr, whenToken, condition, thenToken, result};
    whenCells_ = c;
    return c;
}

namespace {

template <class Cell>
void freeChain(Cell*& head) {
    while (head != nullptr) {
        Cell* c = head;
        head = c->chain;
        delete c;
    }
}

}  // namespace

void sqlQueryRep::freeCells() {
    freeChain(selectItemCells_);
    freeChain(groupingCells_);
    freeChain(sortKeyCells_);
    freeChain(valueListCells_);
    freeChain(whenCells_);
}

// ---- Token queries ----

const char* sqlQueryRep::tokenText(int32_t token, const char* defaultText) const {
    if (lexer_ != nullptr) return lexer_->tokenText(token);
    if (!tokens_.empty()) return tokens_.text(token);
    return defaultText != nullptr ? defaultText : "unknown";
}

int32_t sqlQueryRep::tokenOffset(int32_t token) const {
    if (lexer_ != nullptr) return lexer_->tokenOffset(token);
    return !tokens_.empty() ? tokens_.offset(token) : 0;
}

int32_t sqlQueryRep::tokenLength(int32_t token) const {
    if (lexer_ != nullptr) return lexer_->tokenLength(token);
    return !tokens_.empty() ? tokens_.length(token) : 0;
}

const char* sqlQueryRep::lexerErrorInfo(int32_t* offset, int32_t* length) const {
    if (lexer_ == nullptr) {
        *offset = 0;
        *length = 0;
        return "unknown";
    }
    return lexer_->errorInfo(offset, length);
}

// ---- Code setters ----

bool sqlQueryRep::storeAt(int32_t code, int32_t token) {
    return statusArea()->store(code, tokenOffset(token), tokenLength(token)) == 0;
}

void sqlQueryRep::setCode(int32_t code) { statusArea()->store(code, 0, 0); }

void sqlQueryRep::setLexerError(int32_t code) {
    int32_t offset = 0;
    int32_t length = 0;
    const char* text = lexerErrorInfo(&offset, &length);
    if (statusArea()->store(code, offset, length) == 0) statusArea()->setToken(1, text);
}

void sqlQueryRep::setCodeAtToken(int32_t code, int32_t token, const char* defaultText) {
    if (storeAt(code, token)) statusArea()->setToken(1, tokenText(token, defaultText));
}

void sqlQueryRep::setNoMemory(int32_t token, const char* defaultText) {
    setCodeAtToken(sqlCodeNoMemory, token, defaultText);
}

void sqlQueryRep::setCodeWithText(int32_t code, int32_t token, const char* text) {
    if (storeAt(code, token)) statusArea()->setToken(1, text);
}

void sqlQueryRep::setConversionError(int32_t code, int32_t token, sqlValue* value,
                                     sqlValue* target) {
    if (!storeAt(code < 0 ? sqlCodeConversion : sqlCodeStringTruncated, token)) return;
    char text[kValueTextRoom];
    char type[kTypeNameRoom];
    statusArea()->setToken(1, valueText(value, text, kValueTextRoom));
    statusArea()->setToken(2, typeName(target, type, kTypeNameRoom));
}

void sqlQueryRep::setConversionErrorText(int32_t code, int32_t token, const char* text,
                                         int32_t length, sqlValue* target) {
    if (!storeAt(code < 0 ? sqlCodeConversion : sqlCodeStringTruncated, token)) return;
    char cut[kValueTextRoom];
    boundedText t(cut, kValueTextRoom);
    if (text != nullptr && length > 0) t.stream().write(text, length);
    char type[kTypeNameRoom];
    statusArea()->setToken(1, t.text());
    statusArea()->setToken(2, typeName(target, type, kTypeNameRoom));
}

void sqlQueryRep::setTypeMismatch(int32_t token, sqlValue* a, sqlValue* b,
                                  const char* defaultText) {
    if (!storeAt(sqlCodeTypeMismatch, token)) return;
    char typeA[kTypeNameRoom];
    char typeB[kTypeNameRoom];
    statusArea()->setToken(1, typeName(a, typeA, kTypeNameRoom));
    statusArea()->setToken(2, typeName(b, typeB, kTypeNameRoom));
    statusArea()->setToken(3, tokenText(token, defaultText));
}

void sqlQueryRep::setOverflow(int32_t token, sqlValue* a, sqlValue* b, const char* defaultText) {
    if (!storeAt(sqlCodeOverflowTwoValues, token)) return;
    char textA[kOverflowTextRoom];
    char textB[kOverflowTextRoom];
    char typeA[kTypeNameRoom];
    char typeB[kTypeNameRoom];
    statusArea()->setToken(1, tokenText(token, defaultText));
    statusArea()->setToken(2, valueText(a, textA, kOverflowTextRoom));
    statusArea()->setToken(3, typeName(a, typeA, kTypeNameRoom));
    statusArea()->setToken(4, valueText(b, textB, kOverflowTextRoom));
    statusArea()->setToken(5, typeName(b, typeB, kTypeNameRoom));
}

void sqlQueryRep::setValueError(int32_t code, int32_t token, sqlValue* value,
                                const char* defaultText) {
    if (!storeAt(code, token)) return;
    char type[kTypeNameRoom];
    statusArea()->setToken(1, tokenText(token, defaultText));
    statusArea()->setToken(2, typeName(value, type, kTypeNameRoom));
}

void sqlQueryRep::setValueErrorAt(int32_t code, int32_t positionToken, sqlValue* value,
                                  int32_t operatorToken, const char* defaultText) {
    if (!storeAt(code, positionToken)) return;
    char text[kValueTextRoom];
    char type[kTypeNameRoom];
    statusArea()->setToken(1, valueText(value, text, kValueTextRoom));
    statusArea()->setToken(2, typeName(value, type, kTypeNameRoom));
    statusArea()->setToken(3, tokenText(operatorToken, defaultText));
}

void sqlQueryRep::setMissingField(int32_t token, sqlValue* value, int32_t field,
                                  const char* defaultText) {
    if (!storeAt(sqlCodeMissingField, token)) return;
    char type[kTypeNameRoom];
    statusArea()->setToken(
        1, field >= sqlFieldSecond && field <= sqlFieldYear ? sqlDateTimeFieldNames[field] : "");
    statusArea()->setToken(2, tokenText(token, defaultText));
    statusArea()->setToken(3, typeName(value, type, kTypeNameRoom));
}

// ---- Preparing ----

bool sqlQueryRep::hasError() const { return statusArea()->code() < 0; }

void sqlQueryRep::begin(const char* schema, int32_t roundDecimals) {
    reset();
    statusArea()->clear();
    lexer_ = new (kTraceFile, __LINE__, 0) sqlLex(database_, nullptr);
    lexer_->keepPositions();
    schema_ = schema != nullptr ? schema : "";
    roundDecimals_ = roundDecimals == 1 ? 1 : 0;
}

int32_t sqlQueryRep::tokenize(const char* text, int32_t length) {
    if (text == nullptr) length = 0;
    const int32_t error = lexer_->tokenize(text != nullptr ? text : "", length);
    if (error == 0) return 0;
    setLexerError(sqlLexErrorToCode(error));
    return -1;
}

int32_t sqlQueryRep::unexpectedTokenCode(int32_t token) const {
    if (token >= lexer_->tokenCount()) return sqlCodeIncomplete;
    switch (lexer_->tokenClass(token)) {
        case sqlClassKeyword:
            return sqlCodeUnexpectedKeyword;
        case sqlClassEnumTypeName:
            return sqlCodeUnexpectedEnumType;
        case sqlClassLiteral:
            return sqlCodeUnexpectedLiteral;
        case sqlClassOperator:
            return sqlCodeUnexpectedOperator;
        case sqlClassPunctuation:
            return sqlCodeUnexpectedPunctuation;
        default:
            return sqlCodeUnexpectedIdentifier;
    }
}

int32_t sqlQueryRep::runParse(sqlParseRoot* root) {
    if (sqlStatementParseStep == nullptr) fcAssertFailed(__FILE__, __LINE__);
    sqlParseContext context{database_, this, lexer_, root};
    lexer_->reset();
    return parseFailureCode(sqlStatementParseStep(&context));
}

int32_t sqlQueryRep::parseStatement(sqlParseRoot* root) { return runParse(root); }

int32_t sqlQueryRep::parseCondition(sqlParseRoot* root) { return runParse(root); }

int32_t sqlQueryRep::parseFailureCode(int32_t result) {
    if (result == sqlParseAccepted) return hasError() ? -1 : 0;
    // Set at the token the parser stopped at; a code that a parser action
    // recorded first stays (precedence rule).
    const int32_t token = lexer_->currentIndex();
    const int32_t code =
        result == sqlParseStackOverflow ? sqlCodeParserStack : unexpectedTokenCode(token);
    setCodeAtToken(code, token, "");
    return -1;
}

int32_t sqlQueryRep::preparePlan() {
    sqlScope scope;
    const int32_t rc = root_->prepare(&scope);
    if (rc < 0 || hasError()) {
        reset();
        return -1;
    }
    if (root_->planClass() > 1) setCode(sqlCodePlanClass);
    // (A plan step may give operators of its own: the class decides.)
    if (auto* select = dynamic_cast<sqlSelectIterator*>(root_);
        select != nullptr && select->oneRowScan() != nullptr)
        oneRow_ = select;
    // From now on the tokens serve only messages and error positions: the
    // statement keeps their texts and positions, and the lexer goes.
    lexer_->keepForMessages();
    tokens_ = lexer_->takeTexts();
    delete lexer_;
    lexer_ = nullptr;
    shrinkRegistries();
    return 0;
}

int32_t sqlQueryRep::prepare(const char* schema, const char* text, int32_t length,
                             int32_t roundDecimals) {
    begin(schema, roundDecimals);
    if (tokenize(text, length) != 0) {
        reset();
        return -1;
    }
    sqlParseRoot root(sqlParseStatement);
    if (parseStatement(&root) != 0) {
        reset();
        return -1;
    }
    if (root.query() == nullptr) {
        // The text was a search condition (WHERE or WHEN first) or held no
        // token: there is no plan to prepare.
        setCodeAtToken(unexpectedTokenCode(0), 0, "");
        reset();
        return -1;
    }
    root_ = root.query();
    optimisationLevel_ = root.level();
    return preparePlan();
}

int32_t sqlQueryRep::prepareCondition(const char* schema, const char* table, const char* text,
                                      int32_t length, int32_t roundDecimals) {
    begin(schema, roundDecimals);
    // No text: no plan (a later open gives -201). A negative length is no
    // text either, as the lexer counts it.
    if (length <= 0) return 0;
    if (tokenize(text, length) != 0) {
        reset();
        return -1;
    }
    sqlParseRoot root(sqlParseCondition);
    if (parseCondition(&root) != 0) {
        reset();
        return -1;
    }
    if (root.query() != nullptr) {
        // A whole SELECT statement: the select over the scan would have no
        // condition and every row would qualify.
        setCodeAtToken(sqlCodeUnexpectedKeyword, 0, "");
        reset();
        return -1;
    }
    sqlFunction* searchCondition = root.expression();
    if (sqlStatementConditionPlanStep == nullptr) fcAssertFailed(__FILE__, __LINE__);
    optimisationLevel_ = 0;
    root_ = sqlStatementConditionPlanStep(this, schema_.text(), table != nullptr ? table : "",
                                          searchCondition);
    if (root_ == nullptr) fcAssertFailed(__FILE__, __LINE__);
    return preparePlan();
}

// ---- Result columns ----

int32_t sqlQueryRep::columnCount() { return root_ != nullptr ? root_->columnCount() : 0; }

const char* sqlQueryRep::columnName(int32_t i) {
    if (root_ == nullptr || i < 0 || i >= root_->columnCount()) return "";
    const sqlColumnDesc& d = root_->columnDesc(i);
    if (d.alias != nullptr && d.alias[0] != '\0') return d.alias;
    return d.column != nullptr ? d.column : "";
}

sqlValue* sqlQueryRep::columnValue(int32_t i) {
    if (root_ == nullptr || i < 0 || i >= root_->columnCount()) return nullptr;
    // In a frame, the frame's copy.
    return sqlFrameValue(root_->columnValue(i));
}

// ---- Running ----

void sqlQueryRep::startRun(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                           const char* user) {
    statusArea()->clear();
    cancelled_.store(0, std::memory_order_relaxed);
    timeZoneMinutes = clampedZone(timeZoneMinutes);
    if (user == nullptr) user = "";
    // close forgets the user name, so only runs without one are known to
    // share it.
    const bool sameInstant = instantGeneration_ != 0 && date == currentDate_ &&
                             date.isClamped() == currentDate_.isClamped() &&
                             date.weekday() == currentDate_.weekday() && time == currentTime_ &&
                             timeZoneMinutes == timeZoneMinutes_ && user[0] == '\0' &&
                             !instantHadUser_;
    instantHadUser_ = user[0] != '\0';
    if (!sameInstant && ++instantGeneration_ == 0) instantGeneration_ = 1;
    currentDate_ = date;
    currentTime_ = time;
    timeZoneMinutes_ = timeZoneMinutes;
    // Runs of one caller pass the same name: it is copied only when it
    // changes.
    if (user[0] == '\0' ? !userName_.isEmpty() : std::strcmp(userName_.text(), user) != 0)
        userName_ = user;
}

int32_t sqlQueryRep::open(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                          const char* user) {
    if (root_ == nullptr) {
        setCode(sqlCodeNoPlan);
        return -1;
    }
    close();
    startRun(date, time, timeZoneMinutes, user);
    if (root_->open() != 0 || hasError()) {
        root_->close();
        return -1;
    }
    open_ = true;
    return rewind();
}

int32_t sqlQueryRep::openFetch(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                               const char* user) {
    if (oneRow_ == nullptr) return sqlQuery::openFetch(date, time, timeZoneMinutes, user);
    if (inFrame()) {
        // Its values' slots index the frames of its own layout only.
        if (sqlActiveFrame->layout() != layout_) fcAssertFailed(__FILE__, __LINE__);
        return openFetchInFrame(*sqlActiveFrame, date, time, timeZoneMinutes, user);
    }
    // The run of the general steps, less what a one-row scan does not need:
    // the child's close and open (the table's one step does both), a
    // status that was just cleared, and a cancel flag just lowered.
    if (open_) {
        oneRow_->endRun();
        if (!userName_.isEmpty()) userName_ = "";
        open_ = false;
    }
    startRun(date, time, timeZoneMinutes, user);
    open_ = true;
    const int32_t rc = oneRow_->runOneRow();
    if (rc == 0) return hasError() ? -1 : 0;
    if (rc < 0) return -1;
    setCode(sqlCodeNoData);
    return -1;
}

// A run in the thread's frame: the instant and the status are the frame's,
// and nothing of the statement's own changes, so no close comes before or
// after it.
int32_t sqlQueryRep::openFetchInFrame(sqlEvalFrame& frame, const fcDate& date, const fcTime& time,
                                      int32_t timeZoneMinutes, const char* user) {
    frame.statusArea()->clear();
    frame.setInstant(date, time, clampedZone(timeZoneMinutes), user);
    frame.startRun();
    const int32_t rc = oneRow_->runOneRow();
    if (rc == 0) return hasError() ? -1 : 0;
    if (rc < 0) return -1;
    setCode(sqlCodeNoData);
    return -1;
}

int32_t sqlQueryRep::rewind() {
    if (hasError()) return -1;
    if (!open_) {
        setCode(sqlCodeNotOpen);
        return -1;
    }
    if (isCancelled()) {
        setCode(sqlCodeCancelled);
        return -1;
    }
    statusArea()->clear();
    const int32_t rc = root_->rewind();
    return rc < 0 || hasError() ? -1 : 0;
}

int32_t sqlQueryRep::fetch() {
    if (hasError()) return -1;
    if (!open_) {
        setCode(sqlCodeNotOpen);
        return -1;
    }
    if (isCancelled()) {
        setCode(sqlCodeCancelled);
        return -1;
    }
    const int32_t rc = root_->fetch();
    if (rc == 0) return hasError() ? -1 : 0;
    if (rc < 0) return -1;
    setCode(sqlCodeNoData);
    return -1;
}

void sqlQueryRep::close() {
    if (open_) {
        root_->close();
        if (!userName_.isEmpty()) userName_ = "";
        open_ = false;
    }
    cancelled_.store(0, std::memory_order_relaxed);
}

void sqlQueryRep::reset() {
    // Its layout's frames copy its values and run its plan.
    if (layout_ != nullptr) fcAssertFailed(__FILE__, __LINE__);
    close();
    schema_ = "";
    roundDecimals_ = 0;
    dateTimeStyle_ = 0;
    optimisationLevel_ = 2;
    root_ = nullptr;
    oneRow_ = nullptr;
    unseededRandom_ = false;
    // Values, then nodes, then iterators. Each destructor gives back its own
    // slot; the slot is emptied here too in case it did not.
    for (int32_t i = 0; i < room_[kValues]; ++i) {
        void*& slot = slots_[base(kValues) + i];
        if (auto* v = static_cast<sqlValue*>(slot)) {
            delete v;
            slot = nullptr;
        }
    }
    for (int32_t i = 0; i < room_[kFunctions]; ++i) {
        void*& slot = slots_[base(kFunctions) + i];
        if (auto* f = static_cast<sqlFunction*>(slot)) {
            delete f;
            slot = nullptr;
        }
    }
    for (int32_t i = 0; i < room_[kIterators]; ++i) {
        void*& slot = slots_[base(kIterators) + i];
        if (auto* it = static_cast<sqlIterator*>(slot)) {
            delete it;
            slot = nullptr;
        }
    }
    releaseSlots();
    slots_ = nullptr;
    for (int32_t kind = kValues; kind <= kIterators; ++kind) room_[kind] = hint_[kind] = 0;
    freeCells();
    delete lexer_;
    lexer_ = nullptr;
    tokens_.clear();
}
