// sqlEnumValue: a member of an enumerated type that the statement's
// database declares. The value keeps the member's ordinal (its order) and
// name (its text). A value made without a type resolves it from the first
// member name it is given, and keeps that type for good.
#pragma once

#include "foundation/fcString.h"
#include "sql/sqlValue.h"

class sqlDatabase;

class sqlEnumValue : public sqlValueBase {
  public:
    // typeIndex -1: unresolved.
    sqlEnumValue(sqlQueryRep* owner, int32_t typeIndex, int32_t memberCount);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeEnumerated; }
    int32_t precision() const override { return typeIndex_; }
    int32_t scale() const override { return memberCount_; }
    void setNull() override;
    int32_t displayWidth() const override;
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    int32_t setEnum(int32_t ordinal) override;
    int32_t enumValue() const override { return ordinal_; }
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 4; }
    int32_t getInt16(int16_t& out) const override;
    int32_t getDecimal(fcDecInt& out, int32_t scale) const override;
    int32_t enumType() const override { return typeIndex_; }

    const fcString& memberName() const { return name_; }

  private:
    sqlDatabase* database_;
    int32_t typeIndex_;
    int32_t memberCount_;
    fcString name_{1};  // keeps its block: a new name allocates only to grow
    int32_t ordinal_ = -1;
};
