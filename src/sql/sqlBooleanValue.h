// BOOLEAN values: the truth word 0 unknown (the NULL BOOLEAN), 1 FALSE,
// 2 TRUE.
#pragma once

#include "sql/sqlValue.h"

class sqlBooleanValue : public sqlValueBase {
  public:
    explicit sqlBooleanValue(sqlQueryRep* owner);

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeBoolean; }
    void setNull() override;
    int32_t displayWidth() const override { return 5; }
    // Blanks around the text are ignored; TRUE or 1, FALSE or 0, in any case.
    int32_t setFromText(const char* text, int32_t length) override;
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    // 0 unknown makes the value NULL; a word above 2 is refused.
    int32_t setBoolean(int32_t truth) override;
    int32_t booleanValue() const override { return static_cast<int32_t>(truth_); }
    // setBoolean of a word known to be 0..2, without the call.
    void setTruth(int32_t truth) {
        truth_ = static_cast<uint8_t>(truth);
        if (truth == sqlTruthUnknown)
            markNull();
        else
            clearNull();
    }

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    int32_t assignFrom(const sqlValueBase& other) override;
    // FALSE is less than TRUE.
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return 1; }

  private:
    uint8_t truth_ = 0;  // in the tail of the value header: 24 bytes in all
};
