#include "sql/sqlValue.h"

#include <ctime>

#include "foundation/fcAssert.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlQueryRep.h"

const char* const sqlTypeNames[sqlTypeCount] = {
    "BOOLEAN",
    "SMALLINT",
    "INTEGER",
    "LARGEINT",
    "DECIMAL",
    "NUMERIC",
    "REAL",
    "FLOAT",
    "DOUBLE",
    "CHAR",
    "VARCHAR",
    "DATE",
    "TIME",
    "TIMESTAMP",
    "INTERVAL_YEAR",
    "INTERVAL_YEAR_TO_MONTH",
    "INTERVAL_MONTH",
    "INTERVAL_DAY",
    "INTERVAL_DAY_TO_HOUR",
    "INTERVAL_DAY_TO_MINUTE",
    "INTERVAL_DAY_TO_SECOND",
    "INTERVAL_HOUR",
    "INTERVAL_HOUR_TO_MINUTE",
    "INTERVAL_HOUR_TO_SECOND",
    "INTERVAL_MINUTE",
    "INTERVAL_MINUTE_TO_SECOND",
    "INTERVAL_SECOND",
    "ENUMERATED",
};

const char* const sqlDateTimeFieldNames[6] = {"SECOND", "MINUTE", "HOUR", "DAY", "MONTH", "YEAR"};

namespace {
thread_local int unregisteredScopes = 0;
}

sqlValueBase::sqlValueBase(sqlQueryRep* owner, uint8_t classCode, uint32_t family)
    : owner_(owner), classCode_(classCode), family_(static_cast<uint8_t>(family)) {
    if (owner_ != nullptr && unregisteredScopes == 0) registryIndex_ = owner_->registerValue(this);
}

sqlValueBase::~sqlValueBase() {
    if (owner_ != nullptr && registryIndex_ >= 0) owner_->unregisterValue(registryIndex_);
}

static_assert(sizeof(sqlValueBase) == 24, "a value's fixed part stays three words");

sqlValueBase::Unregistered::Unregistered() { ++unregisteredScopes; }

sqlValueBase::Unregistered::~Unregistered() { --unregisteredScopes; }

int32_t sqlValueBase::roundFlag() const { return owner_ != nullptr ? owner_->roundDecimals() : 0; }

// Defaults of the interface: no such reading or setting.
int32_t sqlValueBase::precision() const { return 0; }
int32_t sqlValueBase::scale() const { return 0; }
int32_t sqlValueBase::setBoolean(int32_t) { return -1; }
int32_t sqlValueBase::setSmallInt(int16_t) { return -1; }
int32_t sqlValueBase::setInteger(int32_t) { return -1; }
int32_t sqlValue::setCharInPlace(const char* bytes, int32_t length) {
    return setChar(bytes, length);
}

int32_t sqlValue::setEpochSeconds(int64_t seconds) {
    return setTimestamp(fcTimestamp(static_cast<std::time_t>(seconds)));
}

int32_t sqlValueBase::setLargeInt(int64_t) { return -1; }
int32_t sqlValueBase::setDecimal(const fcDecInt&) { return -1; }
int32_t sqlValueBase::setDouble(double) { return -1; }
int32_t sqlValueBase::setChar(const char*, int32_t) { return -1; }
int32_t sqlValueBase::setDate(const fcDate&) { return -1; }
int32_t sqlValueBase::setTime(const fcTime&) { return -1; }
int32_t sqlValueBase::setTimestamp(const fcTimestamp&) { return -1; }
int32_t sqlValueBase::setInterval(const fcDecInt&, int32_t, int32_t) { return -1; }
int32_t sqlValueBase::setEnum(int32_t) { return -1; }
int32_t sqlValueBase::getInt32(int32_t&) const { return -1; }
int32_t sqlValueBase::getInt64(int64_t&) const { return -1; }
int32_t sqlValueBase::getDouble(double&) const { return -1; }
int32_t sqlValueBase::booleanValue() const { return sqlTruthUnknown; }
int16_t sqlValueBase::smallIntValue() const { return 0; }
int32_t sqlValueBase::integerValue() const { return 0; }
int64_t sqlValueBase::largeIntValue() const { return 0; }
fcDecInt sqlValueBase::decimalValue() const { return fcDecInt(); }
double sqlValueBase::doubleValue() const { return 0.0; }
const char* sqlValueBase::charData() const { return ""; }
int32_t sqlValueBase::charLength() const { return 0; }
fcDate sqlValueBase::dateValue() const { return fcDate(1, 1, 1); }
fcTime sqlValueBase::timeValue() const { return fcTime(0, 0, 0, 0); }
fcTimestamp sqlValueBase::timestampValue() const {
    return fcTimestamp(fcDate(1, 1, 1), fcTime(0, 0, 0, 0));
}
fcDecInt sqlValueBase::intervalValue(int32_t, int32_t) const { return fcDecInt(); }
int32_t sqlValueBase::enumValue() const { return -1; }

int32_t sqlValueBase::getInt16(int16_t&) const { return -1; }
int32_t sqlValueBase::getDecimal(fcDecInt&, int32_t) const { return -1; }
int32_t sqlValueBase::arithmetic(int32_t, const sqlValueBase&, const sqlValueBase&) { return -1; }
#if SQL_CHECK_FRAME_WRITES
void sqlValueBase::stopIfFrameActive() const {
    if (sqlActiveFrame != nullptr) fcAssertFailed(__FILE__, __LINE__);
}
#endif

int32_t sqlValueBase::negate() {
    checkFrameWrite();
    return -1;
}
int32_t sqlValueBase::sign() const { return -1; }
int32_t sqlValueBase::leadingField() const { return sqlFieldYear; }
int32_t sqlValueBase::trailingField() const { return sqlFieldSecond; }
fcDecInt sqlValueBase::extractField(int32_t) const { return fcDecInt(); }
int32_t sqlValueBase::difference(const sqlValueBase&, sqlValueBase&) const { return -1; }
void sqlValueBase::appendStyled(fcOutStream& os, int32_t) const { appendText(os); }
int32_t sqlValueBase::concatenate(const char*, int32_t, const char*, int32_t) { return -1; }
int32_t sqlValueBase::foldCase(const char*, int32_t, int32_t) { return -1; }
int32_t sqlValueBase::setFromHex(const char*, int32_t) { return -1; }
int32_t sqlValueBase::charKind() const { return 2; }
int32_t sqlValueBase::enumType() const { return -1; }
int32_t sqlValueBase::qualifier() const { return 0; }

int32_t sqlValueBase::compareOp(const sqlValueBase& a, const sqlValueBase& b, int32_t operation) {
    if (a.family_ != b.family_) return sqlTruthUnknown;
    if (operation < sqlCmpEqual || operation > sqlCmpGreaterEqual) return sqlTruthUnknown;
    const int32_t c = a.compare(b);
    bool holds = false;
    switch (operation) {
        case sqlCmpEqual:
            holds = c == 0;
            break;
        case sqlCmpNotEqual:
            holds = c != 0;
            break;
        case sqlCmpLess:
            holds = c < 0;
            break;
        case sqlCmpGreater:
            holds = c > 0;
            break;
        case sqlCmpLessEqual:
            holds = c <= 0;
            break;
        default:
            holds = c >= 0;
            break;
    }
    return holds ? sqlTruthTrue : sqlTruthFalse;
}
