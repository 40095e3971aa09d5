// SQL codes: 0 success, 100 no data, other positive values warnings,
// negative values errors. The texts of the codes are catalogue messages of
// the error formatter; the engine itself prints nothing.
#pragma once

#include <cstdint>

enum sqlCode : int32_t {
    sqlCodeSuccess = 0,
    sqlCodeNoData = 100,

    // Warnings.
    sqlCodeStringTruncated = 1,
    sqlCodeConcatTruncated = 2,
    sqlCodePlanClass = 3,

    // Resources and statement state.
    sqlCodeNoMemory = -200,
    sqlCodeNoPlan = -201,
    sqlCodeNotOpen = -202,

    // Lexical and syntax errors of the statement text.
    sqlCodeParserStack = -300,
    sqlCodeUnexpectedKeyword = -301,
    sqlCodeUnexpectedEnumType = -302,
    sqlCodeUnexpectedIdentifier = -303,
    sqlCodeUnexpectedLiteral = -304,
    sqlCodeUnexpectedOperator = -305,
    sqlCodeUnexpectedPunctuation = -306,
    sqlCodeIncomplete = -307,
    sqlCodeInvalidToken = -308,
    sqlCodeInvalidNumber = -309,
    sqlCodeInvalidString = -310,
    sqlCodeInvalidIdentifier = -311,
    sqlCodeUnknownEnumType = -312,
    sqlCodeIdentifierTooLong = -313,
    sqlCodeMissingDelimiter = -314,
    sqlCodeTypeMismatch = -315,
    sqlCodeUnresolvedEnum = -316,

    // Semantic errors found while names and types are bound.
    sqlCodeIntegerExpected = -317,
    sqlCodeBooleanExpected = -321,
    sqlCodeNumericExpected = -322,
    sqlCodeNumericOrIntervalExpected = -323,
    sqlCodeCharacterExpected = -324,
    sqlCodeDateFieldOperand = -325,
    sqlCodeTimeFieldOperand = -326,
    sqlCodeDateExpected = -327,
    sqlCodeTimeExpected = -328,
    sqlCodeFormatDateTimeOperand = -329,
    sqlCodeDateOrTimestampExpected = -330,
    sqlCodeSingleFieldInterval = -331,
    sqlCodeMultiFieldInterval = -332,
    sqlCodeIntegerConstantExpected = -333,
    sqlCodeSubqueryColumns = -334,
    sqlCodeSubqueryDepth = -336,
    sqlCodeAggregateInWhere = -337,
    sqlCodeCaseTypeUndetermined = -338,
    sqlCodeMissingField = -339,
    sqlCodeNestedAggregate = -340,
    sqlCodeSubqueryInAggregate = -341,
    sqlCodeNotGrouped = -342,
    sqlCodeUnknownTable = -343,
    sqlCodeUnknownColumn = -344,
    sqlCodeAmbiguousColumn = -345,
    sqlCodeOuterColumn = -346,
    sqlCodeDuplicateColumn = -347,
    sqlCodeUnknownFunction = -348,
    sqlCodeTooFewArguments = -349,
    sqlCodeTooManyArguments = -350,
    sqlCodeBadOrderBy = -351,

    // Run-time errors.
    sqlCodeDivisionByZero = -400,
    sqlCodeConversion = -401,
    sqlCodeOverflow = -402,
    sqlCodeOverflowTwoValues = -403,
    sqlCodeInvalidArgument = -404,
    sqlCodeTimestampArgument1 = -405,
    sqlCodeTimestampArgument2 = -406,
    sqlCodeInvalidDate = -407,
    sqlCodeInvalidTime = -408,
    sqlCodeSubqueryRows = -409,
    sqlCodeNotOneCharacter = -410,
    sqlCodeTableAccess = -411,
    sqlCodeNoTempTables = -412,
    sqlCodeTempCreate = -413,
    sqlCodeTempInsert = -414,
    sqlCodeTempStorage = -415,
    sqlCodeTempRowSize = -416,
    sqlCodeCancelled = -421,
};

// Internal results of the lexer; they never reach a status area.
enum sqlLexError : int32_t {
    sqlLexOK = 0,
    sqlLexBadCharacter = 9001,  // a character that starts no token
    sqlLexBadNumber = 9002,     // malformed number
    sqlLexBadString = 9003,     // string with a character that is not allowed
    sqlLexBadName = 9004,       // malformed name, qualified name or enumerated literal
    sqlLexNameTooLong = 9005,   // name part longer than the database's limit
    sqlLexUnterminated = 9006,  // string, delimited identifier or comment without its end
};

// The SQL code of a lexer error: 9002 -309, 9003 -310, 9004 -311,
// 9005 -313, 9006 -314, any other -308.
inline int32_t sqlLexErrorToCode(int32_t lexError) {
    switch (lexError) {
        case sqlLexBadNumber:
            return sqlCodeInvalidNumber;
        case sqlLexBadString:
            return sqlCodeInvalidString;
        case sqlLexBadName:
            return sqlCodeInvalidIdentifier;
        case sqlLexNameTooLong:
            return sqlCodeIdentifierTooLong;
        case sqlLexUnterminated:
            return sqlCodeMissingDelimiter;
        default:
            return sqlCodeInvalidToken;
    }
}
