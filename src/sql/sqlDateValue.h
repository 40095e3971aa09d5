// sqlDateValue: SQL DATE, a calendar date 0001-01-01 .. 9999-12-31.
//
// Reads the ISO, USA and EUR date texts, writes the statement's date-time
// style, converts from numbers (0001-01-01 plus n days), timestamps and
// texts, moves by year-month intervals (months, the day cut to the month's
// end) and day-time intervals (whole days).
#pragma once

#include "foundation/fcDate.h"
#include "sql/sqlValue.h"

class sqlDateValue : public sqlValueBase {
  public:
    explicit sqlDateValue(sqlQueryRep* owner);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeDate; }
    void setNull() override;
    int32_t displayWidth() const override { return 10; }
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    // -1 for a date whose clamp flag is set.
    int32_t setDate(const fcDate& d) override;
    fcDate dateValue() const override { return date_; }

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 4; }
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t leadingField() const override { return sqlFieldYear; }
    int32_t trailingField() const override { return sqlFieldDay; }
    fcDecInt extractField(int32_t field) const override;
    int32_t difference(const sqlValueBase& other, sqlValueBase& result) const override;
    void appendStyled(fcOutStream& os, int32_t style) const override;

  private:
    fcDate date_;
};
