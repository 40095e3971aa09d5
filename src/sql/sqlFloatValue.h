// Approximate numeric values REAL, FLOAT and DOUBLE: all three hold a full
// double; only finite values between the smallest normal and the largest
// double (and 0) are taken.
#pragma once

#include "sql/sqlValue.h"

class sqlFloatValue : public sqlValueBase {
  public:
    static constexpr int32_t kReal = 0;
    static constexpr int32_t kFloat = 1;
    static constexpr int32_t kDouble = 2;

    // A precision kind other than kReal or kFloat is kDouble.
    sqlFloatValue(sqlQueryRep* owner, int32_t precisionKind);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeReal + kind_; }
    void setNull() override;
    int32_t displayWidth() const override { return 22; }
    int32_t setFromText(const char* text, int32_t length) override;
    // Sign, mantissa d.dddddddddddddd and a signed exponent of three digits
    // or more: +1.50000000000000E+000. The point is always '.'.
    void appendText(fcOutStream& os) const override;
    // The double's 8 bytes in memory order.
    void appendHex(fcOutStream& os) const override;
    int32_t setDouble(double v) override;
    double doubleValue() const override { return value_; }
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 8; }
    int32_t getInt16(int16_t& out) const override;
    // Through the value's 16-digit scientific text.
    int32_t getDecimal(fcDecInt& out, int32_t scale) const override;
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t negate() override;
    int32_t sign() const override;

    int32_t kind() const { return kind_; }

  private:
    double value_ = 0.0;
    int32_t kind_;
};
