// sqlQuery, the statement interface, and sqlQueryRep, the statement.
//
// A statement is compiled from a statement text (prepare) or a search
// condition over one table (prepareCondition), then opened with its
// evaluation instant, fetched, rewound, cancelled, closed and reset. It owns
// everything made for it: the lexer, the plan of iterators, the expression
// nodes, the values and the parser's list cells. Values, nodes and
// iterators register themselves here when constructed and unregister when
// destroyed; reset deletes what is still registered (values, then nodes,
// then iterators). Failures go to the owner's status area, through the code
// setters below, which every part of the engine uses.
//
// States: empty (no lexer, no plan), prepared, open, and cancelled on top of
// open. A failed prepare leaves the statement empty. A prepared statement
// has let its lexer go: it keeps of its tokens only their texts, offsets
// and lengths, which messages and error positions read. Its registries hold
// no more slots than it uses. open, rewind, fetch and
// close allocate nothing. cancel may come from another thread; the
// iterators read the flag between rows.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/fcDate.h"
#include "foundation/fcSmallHeap.h"
#include "foundation/fcString.h"
#include "foundation/fcTime.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlTokenTexts.h"

class sqlDatabase;
class sqlStatusArea;
class sqlValue;
class sqlFunction;
class sqlIterator;
class sqlLex;
class sqlSelectIterator;

class sqlQuery : public DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    ~sqlQuery() override = default;

    // Null schema, table and user count as "".
    virtual int32_t prepare(const char* schema, const char* text, int32_t length,
                            int32_t roundDecimals) = 0;
    virtual int32_t prepareCondition(const char* schema, const char* table, const char* text,
                                     int32_t length, int32_t roundDecimals) = 0;
    virtual void setDateTimeStyle(int32_t style) = 0;
    virtual int32_t columnCount() = 0;
    virtual const char* columnName(int32_t i) = 0;
    virtual sqlValue* columnValue(int32_t i) = 0;
    virtual int32_t open(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                         const char* user) = 0;
    virtual void cancel() = 0;
    virtual int32_t rewind() = 0;
    virtual int32_t fetch() = 0;
    virtual void close() = 0;
    virtual void reset() = 0;
    // open and a first fetch in one call: 0 with a row, else -1 (the code,
    // 100 for no row, in the status area).
    virtual int32_t openFetch(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                              const char* user) {
        if (open(date, time, timeZoneMinutes, user) != 0) return -1;
        return fetch();
    }
};

class sqlQueryRep : public sqlQuery {
  public:
    // A new empty statement over the database, reporting to status.
    static sqlQueryRep* create(sqlDatabase* database, sqlStatusArea* status);
    // Deletes the statement (null is accepted).
    static void destroy(sqlQuery* statement);

    sqlQueryRep(const sqlQueryRep&) = delete;
    sqlQueryRep& operator=(const sqlQueryRep&) = delete;
    ~sqlQueryRep() override;

    const char* className() const override { return "sqlQueryRep"; }

    int32_t prepare(const char* schema, const char* text, int32_t length,
                    int32_t roundDecimals) override;
    int32_t prepareCondition(const char* schema, const char* table, const char* text,
                             int32_t length, int32_t roundDecimals) override;
    void setDateTimeStyle(int32_t style) override { dateTimeStyle_ = style; }
    int32_t columnCount() override;
    const char* columnName(int32_t i) override;
    sqlValue* columnValue(int32_t i) override;
    int32_t open(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                 const char* user) override;
    void cancel() override { cancelled_.store(1, std::memory_order_relaxed); }
    int32_t rewind() override;
    int32_t fetch() override;
    void close() override;
    void reset() override;
    // A plan of one select over a one-row table runs without the general
    // iterator steps: the same row, results and codes.
    int32_t openFetch(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                      const char* user) override;

    // Registries. Each object is put in the first free slot; the index is
    // what it gives back to unregister.
    int32_t registerValue(sqlValue* value);
    void unregisterValue(int32_t index);
    int32_t registerFunction(sqlFunction* node);
    void unregisterFunction(int32_t index);
    int32_t registerIterator(sqlIterator* iterator);
    void unregisterIterator(int32_t index);

    // List cells of the parser, one maker per kind; each cell lives on its
    // kind's cleanup chain until reset.
    sqlSelectItemCell* newParseCell(sqlFunction* expression, int32_t starToken, const char* schema,
                                    const char* table, int32_t aliasToken);
    sqlGroupingCell* newGroupingCell(int32_t token);
    sqlSortKeyCell* newSortKeyCell(int32_t token, int32_t descending);
    sqlValueListCell* newValueListCell(sqlFunction* expression);
    sqlWhenCell* newWhenCell(int32_t whenToken, sqlFunction* condition, int32_t thenToken,
                             sqlFunction* result);

    // Token queries, answered by the lexer, or after prepare by the tokens
    // kept. Without either: the default text ("unknown" for null), offset
    // and length 0.
    const char* tokenText(int32_t token, const char* defaultText = nullptr) const;
    int32_t tokenOffset(int32_t token) const;
    int32_t tokenLength(int32_t token) const;
    // The lexer's error text and span; "unknown", 0, 0 without a lexer.
    const char* lexerErrorInfo(int32_t* offset, int32_t* length) const;

    // Code setters. Each stores under the status area's precedence rule
    // (only over 0, or an error over a warning or 100), with the error
    // position of the given token and the message tokens the code carries.
    // Value texts are cut to 299 bytes (199 for the two of -403), type names
    // to 99.
    void setCode(int32_t code);
    void setLexerError(int32_t code);
    void setCodeAtToken(int32_t code, int32_t token, const char* defaultText = nullptr);
    void setNoMemory(int32_t token, const char* defaultText = nullptr);
    void setCodeWithText(int32_t code, int32_t token, const char* text);
    // -401 for a negative code, else warning 1.
    void setConversionError(int32_t code, int32_t token, sqlValue* value, sqlValue* target);
    void setConversionErrorText(int32_t code, int32_t token, const char* text, int32_t length,
                                sqlValue* target);
    void setTypeMismatch(int32_t token, sqlValue* a, sqlValue* b,
                         const char* defaultText = nullptr);
    void setOverflow(int32_t token, sqlValue* a, sqlValue* b, const char* defaultText = nullptr);
    void setValueError(int32_t code, int32_t token, sqlValue* value,
                       const char* defaultText = nullptr);
    void setValueErrorAt(int32_t code, int32_t positionToken, sqlValue* value,
                         int32_t operatorToken, const char* defaultText = nullptr);
    void setMissingField(int32_t token, sqlValue* value, int32_t field,
                         const char* defaultText = nullptr);

    // What the rest of the engine reads of its statement.
    sqlDatabase* database() const { return database_; }
    sqlStatusArea* statusArea() const { return inFrame() ? sqlActiveFrame->statusArea() : status_; }
    // Runs from now on record their codes in status (a statement that
    // several evaluators take turns with reports to the one running it).
    void setStatusArea(sqlStatusArea* status) { status_ = status; }
    // The statement runs in this thread's frame: it was laid out for frames
    // and a frame is active (sqlEvalFrame.h). Its runs then go through
    // openFetch alone.
    bool inFrame() const { return layout_ != nullptr && sqlActiveFrame != nullptr; }
    int32_t roundDecimals() const { return roundDecimals_; }
    int32_t dateTimeStyle() const { return dateTimeStyle_; }
    const fcDate& currentDate() const {
        return inFrame() ? sqlActiveFrame->currentDate() : currentDate_;
    }
    const fcTime& currentTime() const {
        return inFrame() ? sqlActiveFrame->currentTime() : currentTime_;
    }
    int32_t timeZoneMinutes() const {
        return inFrame() ? sqlActiveFrame->timeZoneMinutes() : timeZoneMinutes_;
    }
    const char* userName() const {
        return inFrame() ? sqlActiveFrame->userName() : userName_.text();
    }
    const char* schema() const { return schema_.text(); }
    int32_t optimisationLevel() const { return optimisationLevel_; }
    // Null once the statement is prepared.
    sqlLex* lexer() const { return lexer_; }
    sqlIterator* rootIterator() const { return root_; }
    // Every iterator of the plan, subqueries' included, by registry slot
    // (null for a free slot).
    int32_t iteratorSlots() const { return room_[kIterators]; }
    sqlIterator* iteratorAt(int32_t slot) const {
        return static_cast<sqlIterator*>(slots_[base(kIterators) + slot]);
    }
    int32_t isOpen() const { return open_ ? 1 : 0; }
    // Changes whenever an open gives an evaluation instant, time zone or
    // user other than the previous open's: values computed from those alone
    // stay valid from one run to the next while it stays the same.
    uint32_t instantGeneration() const { return instantGeneration_; }
    // Whether the statement holds a RAND without a seed, which draws the
    // process's next number: what it gives depends on the order in which
    // the evaluations draw.
    bool drawsUnseededRandom() const { return unseededRandom_; }
    void noteUnseededRandom() { unseededRandom_ = true; }
    int32_t isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  protected:
    sqlQueryRep(sqlDatabase* database, sqlStatusArea* status);

    // The value registry by slot (null for a free slot).
    int32_t valueSlots() const { return room_[kValues]; }
    sqlValue* valueAt(int32_t slot) const { return static_cast<sqlValue*>(slots_[slot]); }

    sqlDatabase* database_;
    sqlStatusArea* status_;
    const sqlFrameLayout* layout_ = nullptr;  // the frames' layout it is in
    fcString schema_;
    int32_t roundDecimals_ = 0;
    int32_t dateTimeStyle_ = 0;
    sqlLex* lexer_ = nullptr;
    sqlTokenTexts tokens_;  // after prepare, what the lexer kept
    sqlIterator* root_ = nullptr;
    sqlSelectIterator* oneRow_ = nullptr;  // root_ when it can run in one step
    int32_t optimisationLevel_ = 2;
    fcDate currentDate_;
    bool instantHadUser_ = false;  // whether the last open gave a user name
    bool unseededRandom_ = false;
    bool open_ = false;
    fcTime currentTime_;
    int32_t timeZoneMinutes_ = 0;
    fcString userName_{1};  // keeps its block, so open does not allocate
    uint32_t instantGeneration_ = 0;
    std::atomic<int32_t> cancelled_{0};
    // The registries in one array: the slots of the values, then those of
    // the nodes, then those of the iterators. Every slot of a kind below
    // its hint is taken.
    void** slots_ = nullptr;
    int32_t room_[3] = {};
    int32_t hint_[3] = {};
    sqlSelectItemCell* selectItemCells_ = nullptr;
    sqlGroupingCell* groupingCells_ = nullptr;
    sqlSortKeyCell* sortKeyCells_ = nullptr;
    sqlValueListCell* valueListCells_ = nullptr;
    sqlWhenCell* whenCells_ = nullptr;

  private:
    friend class sqlFrameLayout;
    enum RegistryKind : int32_t { kValues = 0, kFunctions = 1, kIterators = 2 };
    int32_t base(int32_t kind) const {
        return kind == kValues      ? 0
               : kind == kFunctions ? room_[kValues]
                                    : room_[kValues] + room_[kFunctions];
    }
    int32_t put(int32_t kind, void* object);
    void remove(int32_t kind, int32_t index);
    // Gives each kind room[kind] slots: the slots both arrays have keep
    // their objects, new slots are free.
    void setRooms(const int32_t (&room)[3]);
    // Gives back the slot array of the current rooms.
    void releaseSlots();
    // Drops the free slots behind each kind's last taken one.
    void shrinkRegistries();

    // Prepare steps 1-2: reset, clear the area, make the lexer.
    void begin(const char* schema, int32_t roundDecimals);
    // Tokenizes text; a lexer error is set as its SQL code. 0 / -1.
    int32_t tokenize(const char* text, int32_t length);
    // Parse the tokens as a statement (root kind 1) or as a search
    // condition (root kind 2) through the parse step; a failure is set as
    // its SQL code. 0 / -1.
    int32_t parseStatement(sqlParseRoot* root);
    int32_t parseCondition(sqlParseRoot* root);
    int32_t runParse(sqlParseRoot* root);
    // 0 for an accepted parse that recorded no error; otherwise -1, with a
    // failure of the parser set at the token it stopped at: -300 for a
    // stack overflow, else by the token's class (-307 past the end).
    int32_t parseFailureCode(int32_t result);
    // The code of an unexpected token at index token, by its class (-307
    // past the last token).
    int32_t unexpectedTokenCode(int32_t token) const;
    // Prepares the plan with a new scope; warning 3 for a plan class above 1.
    int32_t preparePlan();
    // open's steps after closing the previous run, before the plan opens:
    // the status cleared, the evaluation instant and user taken.
    void startRun(const fcDate& date, const fcTime& time, int32_t timeZoneMinutes,
                  const char* user);
    // The time zone offset an open keeps: within -779..780 minutes.
    static int32_t clampedZone(int32_t minutes) {
        return minutes <= -780 ? -779 : minutes > 780 ? 780 : minutes;
    }
    int32_t openFetchInFrame(sqlEvalFrame& frame, const fcDate& date, const fcTime& time,
                             int32_t timeZoneMinutes, const char* user);
    bool hasError() const;
    // Stores code at token (position and message tokens emptied); true when
    // stored.
    bool storeAt(int32_t code, int32_t token);
    void freeCells();
};
