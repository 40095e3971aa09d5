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
    fcTimestamp timestampValue() const override { return ts_; }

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
    fcTimestamp ts_;
};
