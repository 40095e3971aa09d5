// The binary integer values SMALLINT (16 bits), INTEGER (32 bits) and
// LARGEINT (64 bits). Their text is read through a double, so '12.9' is 12,
// '-0.5' is 0 and '1e3' is 1000; arithmetic is overflow-checked in 32 bits
// (SMALLINT, INTEGER) or 64 bits (LARGEINT).
#pragma once

#include "sql/sqlValue.h"

// What the three classes share; T is the payload type.
template <typename T>
class sqlBinaryIntValue : public sqlValueBase {
  public:
    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override;
    int32_t precision() const override;
    void setNull() override;
    int32_t displayWidth() const override;
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    // The stream's hexadecimal form, widened to 32 bits (64 for LARGEINT).
    void appendHex(fcOutStream& os) const override;
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;

    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return static_cast<int32_t>(sizeof(T)); }
    int32_t getInt16(int16_t& out) const override;
    int32_t getDecimal(fcDecInt& out, int32_t scale) const override;
    int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                       const sqlValueBase& right) override;
    int32_t negate() override;
    int32_t sign() const override;

    T value() const { return value_; }

  protected:
    sqlBinaryIntValue(sqlQueryRep* owner, uint8_t classCode);

    int32_t store(T v) {
        value_ = v;
        clearNull();
        return 0;
    }

  private:
    T value_ = 0;
};

extern template class sqlBinaryIntValue<int16_t>;
extern template class sqlBinaryIntValue<int32_t>;
extern template class sqlBinaryIntValue<int64_t>;

class sqlSmallIntValue final : public sqlBinaryIntValue<int16_t> {
  public:
    explicit sqlSmallIntValue(sqlQueryRep* owner);
    int32_t setSmallInt(int16_t v) override { return store(v); }
    int16_t smallIntValue() const override { return value(); }
    sqlValueBase* clone() const override;
};

class sqlIntegerValue final : public sqlBinaryIntValue<int32_t> {
  public:
    explicit sqlIntegerValue(sqlQueryRep* owner);
    int32_t setInteger(int32_t v) override { return store(v); }
    int32_t integerValue() const override { return value(); }
    sqlValueBase* clone() const override;
};

class sqlLargeIntValue final : public sqlBinaryIntValue<int64_t> {
  public:
    explicit sqlLargeIntValue(sqlQueryRep* owner);
    int32_t setLargeInt(int64_t v) override { return store(v); }
    int64_t largeIntValue() const override { return value(); }
    sqlValueBase* clone() const override;
};
