// Exact decimal values (DECIMAL and NUMERIC): unscaled digits of up to 36
// places with a precision of 1 to 31 and a scale of 0 to the precision,
// and the three decimal functions other classes use.
//
// The owner's round-decimals flag selects rounding half away from zero
// (set) or truncation (clear) wherever digits after the point are lost.
#pragma once

#include "sql/sqlValue.h"

// Brings digits from the current scale to the new one under the precision:
// precision clamped to 1..31, current scale to 0..36, new scale to
// 0..precision. 0, or -1 when the digits do not fit (digits then
// undefined). Rounding is decided by the most significant dropped digit.
int32_t sqlRescaleDecimal(fcDecInt& digits, int32_t currentScale, int32_t precision,
                          int32_t newScale, int32_t round);

// Reads a decimal literal (sign, digits with one point, exponent) into
// unscaled digits and their scale; digits beyond the 36 places are
// truncated. 0 or -1 for text that does not read.
int32_t sqlParseNumber(const char* text, int32_t length, fcDecInt* digits, int32_t* scale);

// The value as a double from its 15 most significant digits (the rest
// truncated).
double sqlDecimalToDouble(const fcDecInt& digits, int32_t scale);

class sqlDecimalValue : public sqlValueBase {
  public:
    static constexpr int32_t kNumeric = 0;
    static constexpr int32_t kDecimal = 1;

    // Precision clamped to 1..31, then scale to 0..precision.
    sqlDecimalValue(sqlQueryRep* owner, int32_t precision, int32_t scale, int32_t kind);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override;
    int32_t precision() const override { return precision_; }
    int32_t scale() const override { return scale_; }
    void setNull() override;
    int32_t displayWidth() const override { return precision_ + 2; }
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    // The 19-byte packed form.
    void appendHex(fcOutStream& os) const override;
    int32_t setDecimal(const fcDecInt& digits) override;
    fcDecInt decimalValue() const override { return digits_; }
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return fcDecInt::kPackedSize; }
    int32_t getInt16(int16_t& out) const override;
    int32_t getDecimal(fcDecInt& out, int32_t scale) const override;
    // Remainder is not defined for decimals (-1).
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t negate() override;
    int32_t sign() const override { return digits_.sign(); }

    int32_t kind() const { return kind_; }

  private:
    fcDecInt digits_;
    int32_t precision_;
    int32_t scale_;
    int32_t kind_;
};
