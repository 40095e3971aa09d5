#include "sql/sqlEnumValue.h"

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlDecimalValue.h"
#include "sql/sqlQueryRep.h"

sqlEnumValue::sqlEnumValue(sqlQueryRep* owner, int32_t typeIndex, int32_t memberCount)
    : sqlValueBase(owner, sqlClassEnum, sqlFamilyEnumerated),
      database_(owner != nullptr ? owner->database() : nullptr),
      typeIndex_(typeIndex >= 0 ? typeIndex : -1),
      memberCount_(typeIndex >= 0 && memberCount > 0 ? memberCount : 0) {}

fcOutStream& sqlEnumValue::appendTypeName(fcOutStream& os) const {
    os << "ENUMERATED(";
    if (typeIndex_ < 0 || database_ == nullptr) return os << "Unresolved)";
    return os << database_->enumTypeName(typeIndex_) << ")";
}

int32_t sqlEnumValue::displayWidth() const {
    return database_ != nullptr ? database_->enumDisplayWidth() : 0;
}

void sqlEnumValue::setNull() {
    name_.assign(nullptr, 0);
    ordinal_ = -1;
    markNull();
}

int32_t sqlEnumValue::setFromText(const char* text, int32_t length) {
    sqlStripTextBlanks(&text, &length);
    if (database_ == nullptr) return -1;
    int32_t type = typeIndex_;
    int32_t count = memberCount_;
    if (type < 0 && database_->findEnumTypeOfMember(text, length, &type, &count) == 0) return -1;
    if (type < 0) return -1;
    const int32_t ordinal = database_->enumOrdinal(type, text, length);
    if (ordinal < 0) return -1;
    typeIndex_ = type;
    memberCount_ = count;
    name_.assign(text, length);
    ordinal_ = ordinal;
    clearNull();
    return 0;
}

int32_t sqlEnumValue::setEnum(int32_t ordinal) {
    if (ordinal < 0 || ordinal >= memberCount_ || database_ == nullptr) return -1;
    name_ = database_->enumMemberName(typeIndex_, ordinal);
    ordinal_ = ordinal;
    clearNull();
    return 0;
}

void sqlEnumValue::appendText(fcOutStream& os) const { os.write(name_.text(), name_.length()); }

// The ordinal's four bytes, most significant first.
void sqlEnumValue::appendHex(fcOutStream& os) const {
    const uint32_t v = static_cast<uint32_t>(ordinal_);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    os.writeHexBytes(bytes, 4);
}

int32_t sqlEnumValue::getInt32(int32_t& out) const {
    out = ordinal_;
    return 0;
}

int32_t sqlEnumValue::getInt64(int64_t& out) const {
    out = ordinal_;
    return 0;
}

int32_t sqlEnumValue::getDouble(double& out) const {
    out = ordinal_;
    return 0;
}

int32_t sqlEnumValue::getInt16(int16_t& out) const {
    if (ordinal_ < -32768 || ordinal_ > 32767) return -1;
    out = static_cast<int16_t>(ordinal_);
    return 0;
}

int32_t sqlEnumValue::getDecimal(fcDecInt& out, int32_t scale) const {
    fcDecInt v(ordinal_);
    if (sqlRescaleDecimal(v, 0, 36, scale, roundFlag()) != 0) return -1;
    out = v;
    return 0;
}

sqlValueBase* sqlEnumValue::clone() const {
    return new ("sql/sqlEnumValue.cpp", __LINE__, 0)
        sqlEnumValue(owner(), typeIndex_, memberCount_);
}

sqlValueBase* sqlEnumValue::combineType(const sqlValueBase& other) const {
    return isEnum(other) && other.enumType() == typeIndex_ ? clone() : nullptr;
}

int32_t sqlEnumValue::isAssignableFrom(const sqlValueBase& other) const {
    return isEnum(other) || isNumeric(other) || isInterval(other) || isCharacter(other);
}

int32_t sqlEnumValue::assignFrom(const sqlValueBase& other) {
    if (isEnum(other)) {
        const sqlEnumValue& o = static_cast<const sqlEnumValue&>(other);
        if (typeIndex_ < 0 || o.typeIndex_ < 0) {
            return setFromText(o.name_.text(), o.name_.length());
        }
        if (o.typeIndex_ != typeIndex_) return -1;
        name_.assign(o.name_.text(), o.name_.length());
        ordinal_ = o.ordinal_;
        clearNull();
        return 0;
    }
    if (isNumeric(other) || isInterval(other)) {
        int32_t n = 0;
        if (other.getInt32(n) != 0) return -1;
        return setEnum(n);
    }
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlEnumValue::compare(const sqlValueBase& other) const {
    if (!isEnum(other) || typeIndex_ < 0 || other.enumType() != typeIndex_) return -1;
    const int32_t o = other.enumValue();
    return ordinal_ < o ? -1 : ordinal_ > o ? 1 : 0;
}
