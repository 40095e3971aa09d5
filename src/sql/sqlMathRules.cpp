#include "sql/sqlMathRules.h"

#include <cerrno>
#include <cmath>

#include "sql/sqlCode.h"
#include "sql/sqlValue.h"

void sqlDecimalShape(const sqlValueBase& v, int32_t* precision, int32_t* scale) {
    switch (v.classCode()) {
        case sqlClassSmallInt:
            *precision = 5;
            *scale = 0;
            return;
        case sqlClassInteger:
            *precision = 10;
            *scale = 0;
            return;
        case sqlClassLargeInt:
            *precision = 19;
            *scale = 0;
            return;
        default:
            *precision = v.precision();
            *scale = v.scale();
            return;
    }
}

sqlValueBase* sqlNumericResultValue(int32_t operation, const sqlValueBase& left,
                                    const sqlValueBase& right) {
    if (!sqlValueBase::isNumeric(left) || !sqlValueBase::isNumeric(right)) return nullptr;
    const sqlValueBase& w = right.classCode() > left.classCode() ? right : left;
    if (!sqlValueBase::isDecimal(w)) return w.clone();
    sqlQueryRep* owner = left.owner();
    if (operation == sqlOpRemainder) return sqlCreateValue(owner, sqlTypeDouble, 0, 0);
    int32_t p1, s1, p2, s2;
    sqlDecimalShape(left, &p1, &s1);
    sqlDecimalShape(right, &p2, &s2);
    int32_t p = 31;
    int32_t s = 0;
    switch (operation) {
        case sqlOpAdd:
        case sqlOpSubtract: {
            s = s1 > s2 ? s1 : s2;
            const int32_t whole = (p1 - s1) > (p2 - s2) ? (p1 - s1) : (p2 - s2);
            p = whole + s + 1 < 31 ? whole + s + 1 : 31;
            break;
        }
        case sqlOpMultiply:
            s = s1 + s2 < 31 ? s1 + s2 : 31;
            p = p1 + p2 < 31 ? p1 + p2 : 31;
            break;
        default:
            p = 31;
            s = 31 - p1 + s1 - s2;
            if (s < 0) s = 0;
            break;
    }
    return sqlCreateValue(owner, sqlTypeDecimal, p, s);
}

int32_t sqlPowerCompute(double x, double y, double* r) {
    if (x == 0.0 && y < 0.0) return sqlCodeInvalidArgument;
    if (x < 0.0 && std::trunc(y) != y) return sqlCodeInvalidArgument;
    errno = 0;
    const double v = std::pow(x, y);
    if (errno == ERANGE) return sqlCodeOverflow;
    if (errno == EDOM) return sqlCodeInvalidArgument;
    *r = v;
    return 0;
}

int32_t sqlMathUtilCompute(int32_t function, double x, double* r) {
    switch (function) {
        case sqlMathSqrt:
            if (x < 0.0) return sqlCodeInvalidArgument;
            *r = std::sqrt(x);
            return 0;
        case sqlMathExp:
            *r = std::exp(x);
            return 0;
        case sqlMathLog:
            if (x <= 0.0) return sqlCodeInvalidArgument;
            *r = std::log(x);
            return 0;
        case sqlMathLog10:
            if (x <= 0.0) return sqlCodeInvalidArgument;
            *r = std::log10(x);
            return 0;
        default:
            return sqlCodeInvalidArgument;
    }
}

uint32_t sqlRandSeed(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    int32_t seed;
    if (t >= 2147483647.0)
        seed = 2147483647;
    else if (t <= -2147483648.0)
        seed = INT32_MIN;
    else
        seed = static_cast<int32_t>(t);
    return static_cast<uint32_t>(seed);
}
