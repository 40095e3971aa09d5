// sqlTimestampValue: SQL TIMESTAMP, a date and a time of day with
// microseconds. The file times of the policy tables and CURRENT_TIMESTAMP
// are timestamps; age conditions subtract them and compare the interval.
#pragma once

#include "foundation/fcTimestamp.h"
#include "sql/sqlValue.h"

class sqlTimestampValue : public sqlValueBase {
  public:
    explicit sqlTimestampValue(sqlQueryRep* owner);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeTimestamp; }
    int32_t scale() const override { return 6; }
    void setNull() override;
    int32_t displayWidth() const override { return 29; }
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    // -1 when the date's or the time's clamp flag is set.
    int32_t setTimestamp(const fcTimestamp& ts) override;
    fcTimestamp timestampValue() const override { return stamp(); }
    // A time_t (seconds since 1970, UTC) kept as it is: the date and time
    // are worked out when first read, and DAYS reads the day straight from
    // the seconds. -1, the value unchanged, beyond the calendar.
    int32_t setEpochSeconds(int64_t seconds) override;
    // Whether a time_t falls in the years 1 to 9999 that a TIMESTAMP holds.
    static bool holdsEpochSeconds(int64_t seconds);
    // The day number (DAYS: 1 for 0001-01-01) of the value, not NULL.
    int32_t dayNumber() const;

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 10; }
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t leadingField() const override { return sqlFieldYear; }
    int32_t trailingField() const override { return sqlFieldSecond; }
    fcDecInt extractField(int32_t field) const override;
    int32_t difference(const sqlValueBase& other, sqlValueBase& result) const override;
    void appendStyled(fcOutStream& os, int32_t style) const override;

  private:
    const fcTimestamp& stamp() const {
        if (pending_) materialize();
        return ts_;
    }
    void materialize() const;

    mutable fcTimestamp ts_;
    int64_t epochSeconds_ = 0;
    mutable int32_t pending_ = 0;  // ts_ is still to be made from epochSeconds_
};
