#include "sql/sqlValue.h"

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

        // Date, time, timestamp, interval and enumerated types: made by
        // their own classes' rows here (none yet).
        case sqlTypeDate:
        case sqlTypeTime:
        case sqlTypeTimestamp:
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
        case sqlTypeEnumerated:
            return nullptr;

        default:
            return nullptr;
    }
}
