#include "foundation/traceNew.h"
#include "sql/sqlBooleanValue.h"
#include "sql/sqlCharValue.h"
#include "sql/sqlDateValue.h"
#include "sql/sqlDecimalValue.h"
#include "sql/sqlEnumValue.h"
#include "sql/sqlFloatValue.h"
#include "sql/sqlIntegerValue.h"
#include "sql/sqlIntervalValue.h"
#include "sql/sqlTimeValue.h"
#include "sql/sqlTimestampValue.h"
#include "sql/sqlValue.h"

#define SQL_NEW new ("sql/sqlValueFactory.cpp", __LINE__, 0)

sqlValueBase* sqlCreateValue(sqlQueryRep* owner, int32_t sqlType, int32_t a, int32_t b) {
    switch (sqlType) {
        // Boolean, numeric and character types.
        case sqlTypeBoolean:
            return SQL_NEW sqlBooleanValue(owner);
        case sqlTypeSmallInt:
            return SQL_NEW sqlSmallIntValue(owner);
        case sqlTypeInteger:
            return SQL_NEW sqlIntegerValue(owner);
        case sqlTypeLargeInt:
            return SQL_NEW sqlLargeIntValue(owner);
        case sqlTypeDecimal:
            return SQL_NEW sqlDecimalValue(owner, a, b, sqlDecimalValue::kDecimal);
        case sqlTypeNumeric:
            return SQL_NEW sqlDecimalValue(owner, a, b, sqlDecimalValue::kNumeric);
        case sqlTypeReal:
        case sqlTypeFloat:
        case sqlTypeDouble:
            return SQL_NEW sqlFloatValue(owner, sqlType - sqlTypeReal);
        case sqlTypeChar:
            return SQL_NEW sqlCharValue(owner, a, sqlCharValue::kChar);
        case sqlTypeVarchar:
            return SQL_NEW sqlCharValue(owner, a, sqlCharValue::kVarchar);

        // Date, time, timestamp, interval and enumerated types. An interval
        // takes a fractional precision only when it ends in SECOND.
        case sqlTypeDate:
            return SQL_NEW sqlDateValue(owner);
        case sqlTypeTime:
            return SQL_NEW sqlTimeValue(owner);
        case sqlTypeTimestamp:
            return SQL_NEW sqlTimestampValue(owner);
        case sqlTypeIntervalYear:
        case sqlTypeIntervalYearToMonth:
        case sqlTypeIntervalMonth:
        case sqlTypeIntervalDay:
        case sqlTypeIntervalDayToHour:
        case sqlTypeIntervalDayToMinute:
        case sqlTypeIntervalDayToSecond:
        case sqlTypeIntervalHour:
        case sqlTypeIntervalHourToMinute:
        case sqlTypeIntervalHourToSecond:
        case sqlTypeIntervalMinute:
        case sqlTypeIntervalMinuteToSecond:
        case sqlTypeIntervalSecond:
            return SQL_NEW sqlIntervalValue(owner, sqlType - sqlTypeIntervalYear, a, b);
        case sqlTypeEnumerated:
            return SQL_NEW sqlEnumValue(owner, a, b);

        default:
            return nullptr;
    }
}

sqlValueBase* sqlCreateColumnValue(sqlQueryRep* owner, int32_t sqlType, int32_t a, int32_t b) {
    if (sqlType == sqlTypeVarchar) return SQL_NEW sqlCharValue(owner, a, sqlCharValue::kVarchar, 1);
    return sqlCreateValue(owner, sqlType, a, b);
}
