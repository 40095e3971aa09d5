// String function nodes: LENGTH and its variants, POSITION, concatenation,
// LOWER and UPPER, SUBSTR, TRIM, HEX, and LEFT and RIGHT.
//
// Texts are byte strings; with the code-set mode at 2 or more positions and
// lengths count UTF-8 characters. Results and work buffers are made at
// bind; evaluation allocates nothing. A chain of concatenations nested on
// the left walks its spine in a loop, as arithmetic does.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"
#include "sql/sqlLeftSpine.h"

enum sqlLengthVariant : int32_t {
    sqlLengthBytes = 0,  // LENGTH
    sqlLengthChars = 1,  // CHAR_LENGTH, CHARACTER_LENGTH
    sqlLengthOctets = 2,
    sqlLengthBits = 3,
};

class sqlLengthFunction : public sqlFunction {
  public:
    sqlLengthFunction(sqlQueryRep* statement, int32_t token, int32_t variant, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override;

  private:
    int32_t variant_;
    sqlFunction* operand_;
};

// POSITION(needle IN string), POSSTR(string, needle).
class sqlPositionFunction : public sqlFunction {
  public:
    sqlPositionFunction(sqlQueryRep* statement, int32_t token, sqlFunction* needle,
                        sqlFunction* string);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "POSITION"; }

  private:
    sqlFunction* operands_[2];  // needle, string
};

class sqlConcatFunction : public sqlLeftSpineFunction {
  public:
    sqlConcatFunction(sqlQueryRep* statement, int32_t token, sqlFunction* left, sqlFunction* right);

    const char* getName() const override { return "CONCAT"; }

  private:
    int32_t bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t compute() override;
};

// direction 0 LOWER, 1 UPPER.
class sqlFoldFunction : public sqlFunction {
  public:
    sqlFoldFunction(sqlQueryRep* statement, int32_t token, int32_t direction, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return direction_ == 1 ? "UPPER" : "LOWER"; }

  private:
    int32_t direction_;
    sqlFunction* operand_;
};

class sqlSubstrFunction : public sqlFunction {
  public:
    sqlSubstrFunction(sqlQueryRep* statement, int32_t token, sqlFunction* string,
                      sqlFunction* start, sqlFunction* length);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "SUBSTR"; }

  private:
    sqlFunction* operands_[3];  // string, start, length (or null)
};

// mode 0 LEADING, 1 TRAILING, anything else BOTH (2).
class sqlTrimFunction : public sqlFunction {
  public:
    sqlTrimFunction(sqlQueryRep* statement, int32_t token, int32_t mode, sqlFunction* string,
                    sqlFunction* trim);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "TRIM"; }

  private:
    int32_t mode_;
    sqlFunction* operands_[2];  // string, trim character (or null)
};

class sqlHexFunction : public sqlFunction {
  public:
    sqlHexFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand);
    ~sqlHexFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "HEX"; }
    int32_t scratchBytes() const override { return bufferSize_; }

  private:
    sqlFunction* operand_;
    char* buffer_ = nullptr;
    int32_t bufferSize_ = 0;
};

// side 0 LEFT, 1 RIGHT.
class sqlJustifyFunction : public sqlFunction {
  public:
    sqlJustifyFunction(sqlQueryRep* statement, int32_t token, sqlFunction* string,
                       sqlFunction* width, sqlFunction* pad, int32_t side);
    ~sqlJustifyFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return side_ == 1 ? "RIGHT" : "LEFT"; }
    int32_t scratchBytes() const override { return resultLength_ + 1; }

  private:
    sqlFunction* operands_[3];  // string, width, pad (or null)
    int32_t side_;
    int32_t constantWidth_ = -1;
    char* buffer_ = nullptr;
    int32_t resultLength_ = 0;
};
