// A statement stand-in for value tests: it owns the values made for it
// (destroyed before it, so each unregisters itself) and lets a test set the
// settings values read: round flag, date-time style, evaluation instant
// and database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/fcOutStream.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

class testTemporalOwner : public sqlQueryRep {
  public:
    explicit testTemporalOwner(sqlDatabase* db = nullptr) : sqlQueryRep(db, nullptr) {}
    ~testTemporalOwner() override { values_.clear(); }

    void setRound(int32_t round) { roundDecimals_ = round; }
    void setStyle(int32_t style) { dateTimeStyle_ = style; }
    void setNow(const fcDate& date, const fcTime& time) {
        currentDate_ = date;
        currentTime_ = time;
    }

    // A new value of the type, owned here; null for an unknown type.
    sqlValueBase* make(int32_t sqlType, int32_t a = 0, int32_t b = 0) {
        return keep(sqlCreateValue(this, sqlType, a, b));
    }
    sqlValueBase* keep(sqlValueBase* v) {
        if (v != nullptr) values_.emplace_back(v);
        return v;
    }

    int32_t prepare(const char*, const char*, int32_t, int32_t) override { return -1; }
    int32_t prepareCondition(const char*, const char*, const char*, int32_t, int32_t) override {
        return -1;
    }
    void setDateTimeStyle(int32_t style) override { dateTimeStyle_ = style; }
    int32_t columnCount() override { return 0; }
    const char* columnName(int32_t) override { return ""; }
    sqlValue* columnValue(int32_t) override { return nullptr; }
    int32_t open(const fcDate&, const fcTime&, int32_t, const char*) override { return -1; }
    void cancel() override {}
    int32_t rewind() override { return -1; }
    int32_t fetch() override { return -1; }
    void close() override {}
    void reset() override {}

  private:
    std::vector<std::unique_ptr<sqlValueBase>> values_;
};

// What a writer puts into a stream, as a string.
template <typename Writer>
std::string temporalText(Writer write) {
    char buf[256];
    fcBufOutStream os(buf, sizeof buf);
    write(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

inline std::string textOf(const sqlValue& v) {
    return temporalText([&](fcOutStream& os) { v.appendText(os); });
}
inline std::string hexOf(const sqlValue& v) {
    return temporalText([&](fcOutStream& os) { v.appendHex(os); });
}
inline std::string typeNameOf(const sqlValue& v) {
    return temporalText([&](fcOutStream& os) { v.appendTypeName(os); });
}
