#include "sql/sqlValue.h"

#include "foundation/traceNew.h"

#include "sql/sqlDateValue.h"
#include "sql/sqlEnumValue.h"
#include "sql/sqlIntervalValue.h"
#include "sql/sqlTimeValue.h"
#include "sql/sqlTimestampValue.h"

sqlValueBase* sqlCreateValue(sqlQueryRep* owner, int32_t sqlType, int32_t a, int32_t b) {
    (void)owner;
    (void)a;
    (void)b;
    switch (sqlType) {
        // Boolean, numeric and character types (rows follow with their
        // classes).
        case sqlTypeBoolean:
        case sqlTypeSmallInt:
        case sqlTypeInteger:
        case sqlTypeLargeInt:
        case sqlTypeDecimal:
        case sqlTypeNumeric:
        case sqlTypeReal:
        case sqlTypeFloat:
        case sqlTypeDouble:
        case sqlTypeChar:
        case sqlTypeVarchar:
            return nullptr;

        // Date, time, timestamp, interval and enumerated types. An interval
        // takes a fractional precision only when it ends in SECOND.
        case sqlTypeDate:
            return new ("sql/sqlValueFactory.cpp", __LINE__, 0) sqlDateValue(owner);
        case sqlTypeTime:
            return new ("sql/sqlValueFactory.cpp", __LINE__, 0) sqlTimeValue(owner);
        case sqlTypeTimestamp:
            return new ("sql/sqlValueFactory.cpp", __LINE__, 0) sqlTimestampValue(owner);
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
            return new ("sql/sqlValueFactory.cpp", __LINE__, 0)
                sqlIntervalValue(owner, sqlType - sqlTypeIntervalYear, a, b);
        case sqlTypeEnumerated:
            return new ("sql/sqlValueFactory.cpp", __LINE__, 0) sqlEnumValue(owner, a, b);

        default:
            return nullptr;
    }
}
