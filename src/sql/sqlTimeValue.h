// sqlTimeValue: SQL TIME, a time of day with microseconds (the text form
// shows whole seconds). Moves by day-time intervals within the day.
#pragma once

#include "foundation/fcTime.h"
#include "sql/sqlValue.h"

class sqlTimeValue : public sqlValueBase {
  public:
    explicit sqlTimeValue(sqlQueryRep* owner);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeTime; }
    void setNull() override;
    int32_t displayWidth() const override { return 18; }
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    // -1 for a time whose clamp flag is set.
    int32_t setTime(const fcTime& t) override;
    fcTime timeValue() const override { return time_; }

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 3; }
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t leadingField() const override { return sqlFieldHour; }
    int32_t trailingField() const override { return sqlFieldSecond; }
    fcDecInt extractField(int32_t field) const override;
    int32_t difference(const sqlValueBase& other, sqlValueBase& result) const override;
    void appendStyled(fcOutStream& os, int32_t style) const override;

  private:
    fcTime time_;
};
