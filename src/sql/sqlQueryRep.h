// sqlQuery, the statement interface, and sqlQueryRep, the statement.
//
// A statement owns everything made for it: its values, expression nodes
// and iterators register themselves here when constructed and unregister
// when destroyed; reset deletes what is still registered (values, then
// nodes, then iterators). Values read the statement's round-decimals flag,
// date-time style, evaluation instant and database through the accessors
// below.
#pragma once

#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/ccVectorPV.h"
#include "foundation/fcDate.h"
#include "foundation/fcString.h"
#include "foundation/fcTime.h"

class sqlDatabase;
class sqlStatusArea;
class sqlValue;
class sqlFunction;
class sqlIterator;

class sqlQuery : public DoublyLinked {
  public:
    ~sqlQuery() override = default;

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
};

class sqlQueryRep : public sqlQuery {
  public:
    sqlQueryRep(const sqlQueryRep&) = delete;
    sqlQueryRep& operator=(const sqlQueryRep&) = delete;
    ~sqlQueryRep() override;

    const char* className() const override { return "sqlQueryRep"; }

    // Registries. Each object is put in the first free slot; the index is
    // what it gives back to unregister.
    int32_t registerValue(sqlValue* value);
    void unregisterValue(int32_t index);
    int32_t registerFunction(sqlFunction* node);
    void unregisterFunction(int32_t index);
    int32_t registerIterator(sqlIterator* iterator);
    void unregisterIterator(int32_t index);

    // What values read of their statement.
    sqlDatabase* database() const { return database_; }
    sqlStatusArea* statusArea() const { return status_; }
    int32_t roundDecimals() const { return roundDecimals_; }
    int32_t dateTimeStyle() const { return dateTimeStyle_; }
    const fcDate& currentDate() const { return currentDate_; }
    const fcTime& currentTime() const { return currentTime_; }
    int32_t timeZoneMinutes() const { return timeZoneMinutes_; }

  protected:
    sqlQueryRep(sqlDatabase* database, sqlStatusArea* status);

    sqlDatabase* database_;
    sqlStatusArea* status_;
    fcString schema_;
    int32_t roundDecimals_ = 0;
    int32_t dateTimeStyle_ = 0;
    int32_t optimisationLevel_ = 2;
    fcDate currentDate_;
    fcTime currentTime_;
    int32_t timeZoneMinutes_ = 0;
    fcString userName_;
    int32_t open_ = 0;
    int32_t cancelled_ = 0;
    ccVectorPV values_{32, 16};
    ccVectorPV functions_{16, 16};
    ccVectorPV iterators_{8, 8};
    int32_t valueHint_ = 0;
    int32_t functionHint_ = 0;
    int32_t iteratorHint_ = 0;
};
