// The computations behind the arithmetic and numeric function nodes: the
// result type of arithmetic on two numbers, the domain and range rules of
// POWER and of the one-argument math functions, and the wrapping step of
// the row counter. They work on values and doubles only, so the nodes keep
// nothing but their bookkeeping.
#pragma once

#include <cstdint>

class sqlValueBase;

// A new empty value for left op right over two numbers (sqlArithmeticOp),
// owned by left's owner:
//  - the higher value class answers (the left one on a tie);
//  - with a DECIMAL answering, % gives a DOUBLE and the other operations a
//    DECIMAL(p, s) from both precisions and scales (integers count as
//    precision 5, 10 and 19, scale 0): + and - s = max(s1, s2),
//    p = min(31, max(p1 - s1, p2 - s2) + s + 1); * s = min(31, s1 + s2),
//    p = min(31, p1 + p2); / p = 31, s = max(0, 31 - p1 + s1 - s2);
//  - otherwise a value of the answering operand's own type.
// Null when either value is not numeric.
sqlValueBase* sqlNumericResultValue(int32_t operation, const sqlValueBase& left,
                                    const sqlValueBase& right);

// Precision and scale a number brings to decimal arithmetic.
void sqlDecimalShape(const sqlValueBase& v, int32_t* precision, int32_t* scale);

// x ** y into *r: 0, sqlCodeInvalidArgument for the two domain errors
// decided from the operands before the call (0 to a negative power; a
// negative base with a power that is not integral), sqlCodeOverflow when
// the C library reports a range error (overflow or underflow).
int32_t sqlPowerCompute(double x, double y, double* r);

// The one-argument math functions of sqlMathUtil1Function.
enum sqlMathUtilFunction : int32_t {
    sqlMathSqrt = 0,
    sqlMathExp = 1,
    sqlMathLog = 2,
    sqlMathLog10 = 3,
    sqlMathRand = 4,
};

// SQRT, EXP, LOG, LOG10 of x into *r: 0, or sqlCodeInvalidArgument for a
// negative SQRT operand or a logarithm of x <= 0. Whether *r fits a DOUBLE
// is for the result value's setter to say.
int32_t sqlMathUtilCompute(int32_t function, double x, double* r);

// The integer RAND seeds the generator with: x truncated toward zero and
// brought into the 32-bit range (NaN counts as 0), never a conversion of
// an out-of-range double.
uint32_t sqlRandSeed(double x);

// The counter's next value: current + step in 32-bit unsigned arithmetic,
// so that it wraps at either end without an overflow.
inline int32_t sqlCounterStep(int32_t current, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(step));
}
