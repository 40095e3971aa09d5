// A small statement for value tests: it answers the settings values read
// (round-decimals flag, date-time style, evaluation date and time), counts
// the values registered with it, and deletes those still registered when it
// goes, as a statement's reset does.
#pragma once

#include <string>

#include "foundation/fcOutStream.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

class valueOwner : public sqlQueryRep {
  public:
    explicit valueOwner(int32_t roundDecimals = 1) : sqlQueryRep(nullptr, nullptr) {
        roundDecimals_ = roundDecimals;
    }
    ~valueOwner() override { deleteValues(); }

    void setRound(int32_t round) { roundDecimals_ = round; }
    void setStyle(int32_t style) { dateTimeStyle_ = style; }
    void setNow(const fcDate& d, const fcTime& t) {
        currentDate_ = d;
        currentTime_ = t;
    }

    // Values registered now.
    int32_t registered() const {
        int32_t n = 0;
        for (int32_t i = 0; i < valueSlots(); ++i) n += valueAt(i) != nullptr ? 1 : 0;
        return n;
    }
    // Whether v is in the registry.
    bool holds(const sqlValue* v) const {
        for (int32_t i = 0; i < valueSlots(); ++i)
            if (valueAt(i) == v) return true;
        return false;
    }

    // Deletes every value still registered (each unregisters itself).
    void deleteValues() {
        for (int32_t i = 0; i < valueSlots(); ++i)
            if (valueAt(i) != nullptr) delete valueAt(i);
    }

    int32_t prepare(const char*, const char*, int32_t, int32_t) override { return -1; }
    int32_t prepareCondition(const char*, const char*, const char*, int32_t, int32_t) override {
        return -1;
    }
    void setDateTimeStyle(int32_t style) override { dateTimeStyle_ = style; }
    int32_t columnCount() override { return 0; }
    const char* columnName(int32_t) override { return nullptr; }
    sqlValue* columnValue(int32_t) override { return nullptr; }
    int32_t open(const fcDate&, const fcTime&, int32_t, const char*) override { return -1; }
    void cancel() override {}
    int32_t rewind() override { return -1; }
    int32_t fetch() override { return -1; }
    void close() override {}
    void reset() override { deleteValues(); }
};

// The text form, hexadecimal form and type name of a value as strings.
inline std::string valueText(const sqlValue& v) {
    char buf[512];
    fcBufOutStream os(buf, sizeof buf);
    v.appendText(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

inline std::string valueHex(const sqlValue& v) {
    char buf[512];
    fcBufOutStream os(buf, sizeof buf);
    v.appendHex(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

inline std::string valueTypeName(const sqlValue& v) {
    char buf[128];
    fcBufOutStream os(buf, sizeof buf);
    v.appendTypeName(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}
