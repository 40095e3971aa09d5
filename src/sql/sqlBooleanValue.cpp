#include "sql/sqlBooleanValue.h"

#include <cstring>

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "foundation/ucString.h"

static_assert(sizeof(sqlBooleanValue) == 24, "a BOOLEAN keeps its truth in the value header");

sqlBooleanValue::sqlBooleanValue(sqlQueryRep* owner)
    : sqlValueBase(owner, sqlClassBoolean, sqlFamilyBoolean) {}

fcOutStream& sqlBooleanValue::appendTypeName(fcOutStream& os) const { return os << "BOOLEAN"; }

void sqlBooleanValue::setNull() {
    truth_ = sqlTruthUnknown;
    markNull();
}

int32_t sqlBooleanValue::setFromText(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    const char* s = text;
    length = ucTrimPad(&s, length, 2, ' ');
    if (length > 5) return -1;
    char word[5];
    for (int32_t i = 0; i < length; ++i) {
        const char c = s[i];
        word[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    auto is = [&](const char* w) {
        return static_cast<int32_t>(std::strlen(w)) == length && std::memcmp(word, w, length) == 0;
    };
    if (is("TRUE") || is("1")) return setBoolean(sqlTruthTrue);
    if (is("FALSE") || is("0")) return setBoolean(sqlTruthFalse);
    return -1;
}

void sqlBooleanValue::appendText(fcOutStream& os) const {
    if (truth_ == sqlTruthTrue)
        os << "TRUE";
    else if (truth_ == sqlTruthFalse)
        os << "FALSE";
}

void sqlBooleanValue::appendHex(fcOutStream& os) const {
    const unsigned char low = static_cast<unsigned char>(truth_ & 0xFF);
    os.writeHexBytes(&low, 1);
}

int32_t sqlBooleanValue::setBoolean(int32_t truth) {
    if (truth < sqlTruthUnknown || truth > sqlTruthTrue) return -1;
    truth_ = static_cast<uint8_t>(truth);
    if (truth == sqlTruthUnknown)
        markNull();
    else
        clearNull();
    return 0;
}

sqlValueBase* sqlBooleanValue::clone() const {
    return new ("sql/sqlBooleanValue.cpp", __LINE__, 0) sqlBooleanValue(owner());
}

sqlValueBase* sqlBooleanValue::combineType(const sqlValueBase& other) const {
    return isBoolean(other) ? clone() : nullptr;
}

int32_t sqlBooleanValue::isAssignableFrom(const sqlValueBase& other) const {
    return isBoolean(other) || isCharacter(other);
}

int32_t sqlBooleanValue::assignFrom(const sqlValueBase& other) {
    if (isBoolean(other)) return setBoolean(other.booleanValue());
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlBooleanValue::compare(const sqlValueBase& other) const {
    if (!isBoolean(other)) return -1;
    const int32_t a = static_cast<int32_t>(truth_);
    const int32_t b = other.booleanValue();
    return a < b ? -1 : (a > b ? 1 : 0);
}
