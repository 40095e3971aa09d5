// sqlIntervalValue: SQL intervals of the thirteen qualifiers, held in the
// packed form of sqlIntervalFields.h with a leading precision (2..15
// digits of the leading field) and a fractional precision (0..6 digits of
// a SECOND end field, else 0).
//
// Values of one family convert through counts of end-field units; + and -
// work on those counts. An interval times or divided by an exact number of
// scale 0 scales the count of end-field units (the quotient truncated
// toward zero).
#pragma once

#include "foundation/fcDecInt.h"
#include "sql/sqlValue.h"

class sqlIntervalValue : public sqlValueBase {
  public:
    sqlIntervalValue(sqlQueryRep* owner, int32_t qualifier, int32_t leadingPrecision,
                     int32_t fractionalPrecision);

    // The qualifier of a field range.
    static int32_t qualifierOf(int32_t startField, int32_t endField);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeIntervalYear + qualifier_; }
    int32_t precision() const override { return leading_; }
    int32_t scale() const override { return fraction_; }
    void setNull() override;
    int32_t displayWidth() const override;
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    int32_t setInterval(const fcDecInt& packed, int32_t qualifier,
                        int32_t fractionalPrecision) override;
    fcDecInt intervalValue(int32_t qualifier, int32_t fractionalPrecision) const override;
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return (totalDigits_ + 2) / 2; }
    int32_t getInt16(int16_t& out) const override;
    int32_t getDecimal(fcDecInt& out, int32_t scale) const override;
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t negate() override;
    int32_t sign() const override { return value_.sign(); }
    int32_t leadingField() const override;
    int32_t trailingField() const override;
    fcDecInt extractField(int32_t field) const override;
    int32_t qualifier() const override { return qualifier_; }

    // Digits of the packed form: leading precision, two a further field,
    // the fractional precision.
    int32_t totalDigits() const { return totalDigits_; }

  private:
    // Another interval of this family as a count of this value's end-field
    // units at this fractional precision; -1 past 36 digits.
    int32_t toOwnUnits(const sqlValueBase& other, __int128* units) const;
    // Packs a count of own units and stores it; -1 (unchanged) when it has
    // more digits than the qualifier holds.
    int32_t storeUnits(__int128 count);

    int32_t qualifier_;
    int32_t leading_;
    int32_t fraction_;
    int32_t totalDigits_;
    fcDecInt value_;
};
