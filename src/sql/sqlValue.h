// Typed SQL values.
//
// sqlValue is the interface through which the engine and the policy layer
// describe, set, read and write a value; sqlValueBase adds the fields every
// value carries (class code, NULL flag, owning statement, registry index,
// comparability family) and the operations values perform among
// themselves: cloning, type combination, assignment with conversion,
// comparison, arithmetic and date-time field access.
//
// Every value belongs to the statement that made it: the constructor
// registers it with the statement, the destructor unregisters it, and the
// statement's reset deletes what is still registered. Others hold plain
// pointers and never delete values. The one exception is an evaluation
// frame's copies of a statement's values (sqlEvalFrame.h): made while an
// Unregistered is alive, they stay out of the registry and belong to the
// frame, which deletes them. Values are never copied as objects; content
// moves through assignFrom or the setters.
//
// Results of value operations: 0 done, 1 done with truncation (for
// arithmetic: a zero divisor), -1 refused (the value is then unchanged).
// A value's content is undefined while it is NULL; callers test the NULL
// flag before compare, assignFrom and arithmetic.
#pragma once

#include <cstdint>

#include "foundation/fcDate.h"
#include "foundation/fcDecInt.h"
#include "foundation/fcSmallHeap.h"
#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"

class fcOutStream;
class sqlQueryRep;

// The sanitizer builds check that no thread writes a statement's value
// that evaluation frames hold copies of while a frame is active on it: it
// would write the plan that other threads read.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SQL_CHECK_FRAME_WRITES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SQL_CHECK_FRAME_WRITES 1
#endif
#endif
#ifndef SQL_CHECK_FRAME_WRITES
#define SQL_CHECK_FRAME_WRITES 0
#endif

// SQL type codes. The thirteen interval codes are sqlTypeIntervalYear plus
// the interval qualifier (0 YEAR .. 12 SECOND).
enum sqlTypeCode : int32_t {
    sqlTypeBoolean = 0,
    sqlTypeSmallInt = 1,
    sqlTypeInteger = 2,
    sqlTypeLargeInt = 3,
    sqlTypeDecimal = 4,
    sqlTypeNumeric = 5,
    sqlTypeReal = 6,
    sqlTypeFloat = 7,
    sqlTypeDouble = 8,
    sqlTypeChar = 9,
    sqlTypeVarchar = 10,
    sqlTypeDate = 11,
    sqlTypeTime = 12,
    sqlTypeTimestamp = 13,
    sqlTypeIntervalYear = 14,
    sqlTypeIntervalYearToMonth = 15,
    sqlTypeIntervalMonth = 16,
    sqlTypeIntervalDay = 17,
    sqlTypeIntervalDayToHour = 18,
    sqlTypeIntervalDayToMinute = 19,
    sqlTypeIntervalDayToSecond = 20,
    sqlTypeIntervalHour = 21,
    sqlTypeIntervalHourToMinute = 22,
    sqlTypeIntervalHourToSecond = 23,
    sqlTypeIntervalMinute = 24,
    sqlTypeIntervalMinuteToSecond = 25,
    sqlTypeIntervalSecond = 26,
    sqlTypeEnumerated = 27,
};

constexpr int32_t sqlTypeCount = 28;

// The catalogue name of each type code ("DOUBLE" for code 8; the message
// form of a type is what appendTypeName writes).
extern const char* const sqlTypeNames[sqlTypeCount];

// Date-time field codes.
enum sqlDateTimeField : int32_t {
    sqlFieldSecond = 0,
    sqlFieldMinute = 1,
    sqlFieldHour = 2,
    sqlFieldDay = 3,
    sqlFieldMonth = 4,
    sqlFieldYear = 5,
};

extern const char* const sqlDateTimeFieldNames[6];

// Date-time styles of text output.
enum sqlDateTimeStyle : int32_t {
    sqlStyleIso = 0,
    sqlStyleUsa = 1,
    sqlStyleEur = 2,
    sqlStyleJis = 3,
    sqlStyleLocal = 4,
};

// Class codes: which concrete class a value is. The numeric classes are in
// the order that decides mixed operations (the higher class answers).
enum sqlValueClass : uint8_t {
    sqlClassBoolean = 0,
    sqlClassSmallInt = 1,
    sqlClassInteger = 2,
    sqlClassLargeInt = 3,
    sqlClassDecimal = 4,
    sqlClassFloat = 5,
    sqlClassChar = 6,
    sqlClassDate = 7,
    sqlClassTime = 8,
    sqlClassTimestamp = 9,
    sqlClassInterval = 10,
    sqlClassEnum = 11,
};

// Comparability families: values of different families never compare.
enum sqlValueFamily : uint32_t {
    sqlFamilyBoolean = 0,
    sqlFamilyNumeric = 1,
    sqlFamilyCharacter = 2,
    sqlFamilyDate = 3,
    sqlFamilyTime = 4,
    sqlFamilyTimestamp = 5,
    sqlFamilyYearMonth = 6,
    sqlFamilyDayTime = 7,
    sqlFamilyEnumerated = 8,
};

// Truth words of BOOLEAN values and predicates.
enum sqlTruth : int32_t {
    sqlTruthUnknown = 0,
    sqlTruthFalse = 1,
    sqlTruthTrue = 2,
};

// Operations of sqlValueBase::arithmetic and sqlValueBase::compareOp.
enum sqlArithmeticOp : int32_t {
    sqlOpAdd = 0,
    sqlOpSubtract = 1,
    sqlOpMultiply = 2,
    sqlOpDivide = 3,
    sqlOpRemainder = 4,
};

enum sqlCompareOp : int32_t {
    sqlCmpEqual = 0,
    sqlCmpNotEqual = 1,
    sqlCmpLess = 2,
    sqlCmpGreater = 3,
    sqlCmpLessEqual = 4,
    sqlCmpGreaterEqual = 5,
};

class sqlValue {
  public:
    FC_SMALL_HEAP_OBJECT

    virtual ~sqlValue() {}

    // The type name with its parameters: INTEGER, DECIMAL(p,s), CHAR(n)...
    virtual fcOutStream& appendTypeName(fcOutStream& os) const = 0;
    virtual int32_t sqlType() const = 0;
    // Length, precision or leading precision (type index for ENUMERATED).
    virtual int32_t precision() const = 0;
    // Scale or fractional precision (member count for ENUMERATED).
    virtual int32_t scale() const = 0;
    virtual void setNull() = 0;
    // Characters needed by the text form.
    virtual int32_t displayWidth() const = 0;
    // 0 set, 1 set with truncation, -1 invalid text (value unchanged).
    virtual int32_t setFromText(const char* text, int32_t length) = 0;
    virtual void appendText(fcOutStream& os) const = 0;
    // The internal form as upper-case hexadecimal, two digits a byte.
    virtual void appendHex(fcOutStream& os) const = 0;

    // Setters: 0, or -1 when the value cannot take it (unchanged then).
    virtual int32_t setBoolean(int32_t truth) = 0;
    virtual int32_t setSmallInt(int16_t v) = 0;
    virtual int32_t setInteger(int32_t v) = 0;
    virtual int32_t setLargeInt(int64_t v) = 0;
    // Unscaled digits at the value's own scale.
    virtual int32_t setDecimal(const fcDecInt& digits) = 0;
    virtual int32_t setDouble(double v) = 0;
    // 0, 1 truncated, -1.
    virtual int32_t setChar(const char* bytes, int32_t length) = 0;
    virtual int32_t setDate(const fcDate& d) = 0;
    virtual int32_t setTime(const fcTime& t) = 0;
    virtual int32_t setTimestamp(const fcTimestamp& ts) = 0;
    virtual int32_t setInterval(const fcDecInt& packed, int32_t qualifier,
                                int32_t fractionalPrecision) = 0;
    virtual int32_t setEnum(int32_t ordinal) = 0;
    // The setters of a table's columns read in place. setCharInPlace is
    // setChar, except that a VARCHAR may keep reading the caller's bytes,
    // which must then stay valid while the value is read; setEpochSeconds
    // is setTimestamp of a time_t (seconds since 1970, UTC), which a
    // TIMESTAMP may keep as it is until its date is read.
    virtual int32_t setCharInPlace(const char* bytes, int32_t length);
    virtual int32_t setEpochSeconds(int64_t seconds);

    // Numeric readings: 0 with *out set, -1 (out untouched) when the value
    // does not fit or has no numeric reading.
    virtual int32_t getInt32(int32_t& out) const = 0;
    virtual int32_t getInt64(int64_t& out) const = 0;
    virtual int32_t getDouble(double& out) const = 0;

    // Payload readers.
    virtual int32_t booleanValue() const = 0;
    virtual int16_t smallIntValue() const = 0;
    virtual int32_t integerValue() const = 0;
    virtual int64_t largeIntValue() const = 0;
    virtual fcDecInt decimalValue() const = 0;
    virtual double doubleValue() const = 0;
    // The character bytes, not NUL-terminated.
    virtual const char* charData() const = 0;
    virtual int32_t charLength() const = 0;
    virtual fcDate dateValue() const = 0;
    virtual fcTime timeValue() const = 0;
    virtual fcTimestamp timestampValue() const = 0;
    // The interval converted to that qualifier.
    virtual fcDecInt intervalValue(int32_t qualifier, int32_t fractionalPrecision) const = 0;
    virtual int32_t enumValue() const = 0;
};

class sqlValueBase : public sqlValue {
  public:
    sqlValueBase(const sqlValueBase&) = delete;
    sqlValueBase& operator=(const sqlValueBase&) = delete;
    // Unregisters the value from its owner.
    ~sqlValueBase() override;

    // Defaults of the interface (the pure ones stay for the classes).
    int32_t precision() const override;
    int32_t scale() const override;
    int32_t setBoolean(int32_t truth) override;
    int32_t setSmallInt(int16_t v) override;
    int32_t setInteger(int32_t v) override;
    int32_t setLargeInt(int64_t v) override;
    int32_t setDecimal(const fcDecInt& digits) override;
    int32_t setDouble(double v) override;
    int32_t setChar(const char* bytes, int32_t length) override;
    int32_t setDate(const fcDate& d) override;
    int32_t setTime(const fcTime& t) override;
    int32_t setTimestamp(const fcTimestamp& ts) override;
    int32_t setInterval(const fcDecInt& packed, int32_t qualifier,
                        int32_t fractionalPrecision) override;
    int32_t setEnum(int32_t ordinal) override;
    int32_t getInt32(int32_t& out) const override;
    int32_t getInt64(int64_t& out) const override;
    int32_t getDouble(double& out) const override;
    int32_t booleanValue() const override;
    int16_t smallIntValue() const override;
    int32_t integerValue() const override;
    int64_t largeIntValue() const override;
    fcDecInt decimalValue() const override;
    double doubleValue() const override;
    const char* charData() const override;
    int32_t charLength() const override;
    fcDate dateValue() const override;
    fcTime timeValue() const override;
    fcTimestamp timestampValue() const override;
    fcDecInt intervalValue(int32_t qualifier, int32_t fractionalPrecision) const override;
    int32_t enumValue() const override;

    // A new NULL value of the same type and parameters, same owner.
    virtual sqlValueBase* clone() const = 0;
    // A new NULL value of the common type of this and other, or null when
    // they cannot be combined (a type mismatch).
    virtual sqlValueBase* combineType(const sqlValueBase& other) const = 0;
    // Nonzero when assignFrom accepts a value of other's type.
    virtual int32_t isAssignableFrom(const sqlValueBase& other) const = 0;
    // other is not NULL. 0, 1 assigned with truncation, -1 not convertible
    // or out of range (this value unchanged).
    virtual int32_t assignFrom(const sqlValueBase& other) = 0;
    // -1, 0, 1; -1 also for a type this class cannot compare.
    virtual int32_t compare(const sqlValueBase& other) const = 0;
    // Bytes of the internal form.
    virtual int32_t storageSize() const = 0;
    virtual int32_t getInt16(int16_t& out) const;
    // The value as unscaled digits at the given scale.
    virtual int32_t getDecimal(fcDecInt& out, int32_t scale) const;
    // this = left op right (sqlArithmeticOp). 0 done, 1 division by zero,
    // -1 overflow or not applicable. Date-time classes take add or
    // subtract of an interval.
    virtual int32_t arithmetic(int32_t operation, const sqlValueBase& left,
                               const sqlValueBase& right);
    // 0, or -1 on overflow; a NULL value is left alone (0).
    virtual int32_t negate();
    // 1, 0 or -1.
    virtual int32_t sign() const;
    virtual int32_t leadingField() const;
    virtual int32_t trailingField() const;
    // The field's value, 0 for a field the value lacks.
    virtual fcDecInt extractField(int32_t field) const;
    // result = this - other (same date-time type); 0 or -1.
    virtual int32_t difference(const sqlValueBase& other, sqlValueBase& result) const;
    // The text form in an explicit date-time style.
    virtual void appendStyled(fcOutStream& os, int32_t style) const;
    // this = a followed by b: 0, or 1 truncated.
    virtual int32_t concatenate(const char* a, int32_t lengthA, const char* b, int32_t lengthB);
    // this = text in upper (1) or lower (0) case: 0, 1 truncated or -1.
    virtual int32_t foldCase(const char* text, int32_t length, int32_t upper);
    // 0, 1 truncated or -1 for a byte that is no hexadecimal digit.
    virtual int32_t setFromHex(const char* digits, int32_t length);
    // 1 CHAR (fixed length, blank-padded) or 2 VARCHAR.
    virtual int32_t charKind() const;
    // Enumerated type index, -1 when unresolved.
    virtual int32_t enumType() const;
    virtual int32_t qualifier() const;

    // Truth word of a op b (sqlCompareOp): 0 unknown (different families
    // or an unknown operation), 1 false, 2 true. NULL is not tested here.
    static int32_t compareOp(const sqlValueBase& a, const sqlValueBase& b, int32_t operation);

    // Class tests on the class code and on the family.
    static int32_t isBoolean(const sqlValueBase& v) { return v.classCode_ == sqlClassBoolean; }
    static int32_t isSmallInt(const sqlValueBase& v) { return v.classCode_ == sqlClassSmallInt; }
    static int32_t isInteger(const sqlValueBase& v) { return v.classCode_ == sqlClassInteger; }
    static int32_t isLargeInt(const sqlValueBase& v) { return v.classCode_ == sqlClassLargeInt; }
    static int32_t isDecimal(const sqlValueBase& v) { return v.classCode_ == sqlClassDecimal; }
    static int32_t isFloat(const sqlValueBase& v) { return v.classCode_ == sqlClassFloat; }
    static int32_t isCharacter(const sqlValueBase& v) { return v.classCode_ == sqlClassChar; }
    static int32_t isDate(const sqlValueBase& v) { return v.classCode_ == sqlClassDate; }
    static int32_t isTime(const sqlValueBase& v) { return v.classCode_ == sqlClassTime; }
    static int32_t isTimestamp(const sqlValueBase& v) { return v.classCode_ == sqlClassTimestamp; }
    static int32_t isInterval(const sqlValueBase& v) { return v.classCode_ == sqlClassInterval; }
    static int32_t isEnum(const sqlValueBase& v) { return v.classCode_ == sqlClassEnum; }
    static int32_t isExactNumeric(const sqlValueBase& v) {
        return v.classCode_ >= sqlClassSmallInt && v.classCode_ <= sqlClassDecimal;
    }
    static int32_t isDateTime(const sqlValueBase& v) {
        return v.classCode_ >= sqlClassDate && v.classCode_ <= sqlClassTimestamp;
    }
    static int32_t isNumeric(const sqlValueBase& v) { return v.family_ == sqlFamilyNumeric; }
    static int32_t isYearMonthInterval(const sqlValueBase& v) {
        return v.family_ == sqlFamilyYearMonth;
    }
    static int32_t isDayTimeInterval(const sqlValueBase& v) {
        return v.family_ == sqlFamilyDayTime;
    }

    uint8_t classCode() const { return classCode_; }
    uint32_t family() const { return family_; }
    int32_t isNull() const { return nullFlag_; }
    sqlQueryRep* owner() const { return owner_; }
    int32_t registryIndex() const { return registryIndex_; }

    // The value's slot in evaluation frames (sqlEvalFrame.h), kNoFrameSlot
    // for a value that no frame holds a copy of.
    static constexpr uint16_t kNoFrameSlot = 0xFFFF;
    uint16_t frameSlot() const { return frameSlot_; }
    void setFrameSlot(uint16_t slot) { frameSlot_ = slot; }
    // While one is alive on a thread, the values that thread makes keep
    // their owner's settings but stay out of its registry: they are their
    // maker's to delete (a frame's copies of a statement's values).
    class Unregistered {
      public:
        Unregistered();
        ~Unregistered();
        Unregistered(const Unregistered&) = delete;
        Unregistered& operator=(const Unregistered&) = delete;
    };

  protected:
    // Starts NULL and registers with the owner.
    sqlValueBase(sqlQueryRep* owner, uint8_t classCode, uint32_t family);

    // Every setter passes through one of these.
    void markNull() {
        checkFrameWrite();
        nullFlag_ = 1;
    }
    void clearNull() {
        checkFrameWrite();
        nullFlag_ = 0;
    }
#if SQL_CHECK_FRAME_WRITES
    // Stops the process when a frame is active and holds a copy of this
    // value (its copies have no slot).
    void checkFrameWrite() const {
        if (frameSlot_ != kNoFrameSlot) stopIfFrameActive();
    }
    void stopIfFrameActive() const;
#else
    void checkFrameWrite() const {}
#endif
    // The owner's round-decimals flag (0 without an owner).
    int32_t roundFlag() const;

  private:
    // Three words with the vtable pointer: every value of every compiled
    // statement carries them.
    // The last byte is free for a class's own (BOOLEAN keeps its truth
    // there).
    sqlQueryRep* owner_;
    int32_t registryIndex_ : 24 = -1;
    uint32_t classCode_ : 4;
    uint32_t family_ : 4;
    uint16_t frameSlot_ = kNoFrameSlot;
    uint8_t nullFlag_ = 1;
};

// A new NULL value of the type, registered with the owner; null for a type
// code outside 0..27. a and b are the precision and scale (or length) that
// a column description gives.
sqlValueBase* sqlCreateValue(sqlQueryRep* owner, int32_t sqlType, int32_t a, int32_t b);
// The same for a column of a scanned table: a long VARCHAR makes its array
// only when the scan reserves it for a column the statement reads (or at
// its first write).
sqlValueBase* sqlCreateColumnValue(sqlQueryRep* owner, int32_t sqlType, int32_t a, int32_t b);
