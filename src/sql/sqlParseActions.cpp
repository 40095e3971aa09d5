#include "sql/sqlParseActions.h"

#include <climits>
#include <cstring>

#include "sql/sqlBuiltinFunctions.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlEngineBuilder.h"
#include "sql/sqlFunction.h"
#include "sql/sqlGrammarLimits.h"
#include "sql/sqlIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlTokenCodes.h"
#include "sql/sqlValue.h"

namespace {

sqlQueryRep* statementOf(sqlParseState* state) { return state->context->statement; }
sqlLex* lexerOf(sqlParseState* state) { return state->context->lexer; }

int32_t textLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// value set from the token's text; -401 at the token when the value refuses
// it.
sqlValue* setFromToken(sqlParseState* state, sqlValue* value, int32_t token, const char* text) {
    if (value == nullptr) {
        statementOf(state)->setNoMemory(token);
        return nullptr;
    }
    const int32_t length = textLength(text);
    if (value->setFromText(text, length) < 0) {
        statementOf(state)->setConversionErrorText(sqlCodeConversion, token, text, length, value);
        return nullptr;
    }
    return value;
}

sqlValue* create(sqlParseState* state, int32_t sqlType, int32_t a, int32_t b) {
    return sqlCreateValue(statementOf(state), sqlType, a, b);
}

}  // namespace

int32_t sqlParse(sqlParseContext* context) {
    static sqlEngineBuilder builder;
    return sqlParseWithBuilder(context, &builder);
}

int32_t sqlParserNextToken(int32_t* value, sqlLex* lexer) {
    int index = 0;
    const int code = lexer->nextToken(&index);
    *value = index;
    return code;
}

int32_t sqlTokenNumber(sqlLex* lexer, int32_t token) {
    int64_t n = 0;
    for (const char* p = lexer->tokenText(token); *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(n);
}

// ---- Values ----

sqlValue* sqlLiteralValue(sqlParseState* state, int32_t token) {
    sqlLex* lexer = lexerOf(state);
    sqlDatabase* db = state->context->database;
    const char* text = lexer->tokenText(token);
    switch (lexer->tokenCode(token)) {
        case sqlTok_integer_literal:
            return setFromToken(state, create(state, sqlTypeInteger, 0, 0), token, text);
        case sqlTok_decimal_literal: {
            sqlValue* value =
                create(state, sqlTypeDecimal, lexer->numberParts(token), lexer->numberScale(token));
            // A decimal holds at most 31 fraction digits: a literal with
            // more would lose some.
            if (value != nullptr && value->scale() < lexer->numberScale(token)) {
                statementOf(state)->setConversionErrorText(sqlCodeConversion, token, text,
                                                           textLength(text), value);
                return nullptr;
            }
            return setFromToken(state, value, token, text);
        }
        case sqlTok_float_literal:
            return setFromToken(state, create(state, sqlTypeDouble, 0, 0), token, text);
        case sqlTok_hex_string: {
            // Two digits a byte; an odd last digit makes a byte of its own.
            const int32_t digits = textLength(text);
            sqlValue* value = create(state, sqlTypeChar, (digits + 1) / 2, 0);
            if (value == nullptr) {
                statementOf(state)->setNoMemory(token);
                return nullptr;
            }
            if (static_cast<sqlValueBase*>(value)->setFromHex(text, digits) < 0) {
                statementOf(state)->setConversionErrorText(sqlCodeConversion, token, text, digits,
                                                           value);
                return nullptr;
            }
            return value;
        }
        case sqlTok_enum_value_name: {
            int32_t type = -1;
            int32_t members = 0;
            if (db->findEnumTypeOfMember(text, textLength(text), &type, &members) == 0) {
                type = -1;
                members = 0;
            }
            return setFromToken(state, create(state, sqlTypeEnumerated, type, members), token,
                                text);
        }
        case sqlTok_enum_literal: {
            const char* typeName = "";
            const char* member = "";
            lexer->enumParts(token, &typeName, &member);
            int32_t members = 0;
            const int32_t type = db->findEnumType(typeName, textLength(typeName), &members);
            if (type < 0) {
                statementOf(state)->setCodeAtToken(sqlCodeUnknownEnumType, token);
                return nullptr;
            }
            return setFromToken(state, create(state, sqlTypeEnumerated, type, members), token,
                                member);
        }
        default:  // string and national string literals
            return setFromToken(state, create(state, sqlTypeChar, textLength(text), 0), token,
                                text);
    }
}

sqlValue* sqlDateTimeLiteral(sqlParseState* state, int32_t sqlType, int32_t stringToken) {
    return setFromToken(state, create(state, sqlType, 0, 0), stringToken,
                        lexerOf(state)->tokenText(stringToken));
}

sqlValue* sqlIntervalLiteral(sqlParseState* state, int32_t minusToken, int32_t stringToken,
                             sqlValue* interval) {
    if (setFromToken(state, interval, stringToken, lexerOf(state)->tokenText(stringToken)) ==
        nullptr) {
        return nullptr;
    }
    if (minusToken >= 0 && static_cast<sqlValueBase*>(interval)->negate() < 0) {
        statementOf(state)->setValueError(sqlCodeOverflow, minusToken, interval);
        return nullptr;
    }
    return interval;
}

sqlValue* sqlBooleanLiteral(sqlParseState* state, int32_t truth) {
    sqlValue* value = create(state, sqlTypeBoolean, 0, 0);
    if (value != nullptr) value->setBoolean(truth);
    return value;
}

sqlValue* sqlTypeValue(sqlParseState* state, int32_t sqlType, int32_t a, int32_t b) {
    return create(state, sqlType, a, b);
}

sqlValue* sqlCharTypeValue(sqlParseState* state, int32_t kind, int32_t lengthToken) {
    const int32_t length = sqlTokenNumber(lexerOf(state), lengthToken);
    if (length > sqlCharLengthLimit) {
        // Refused before a value of that length is made.
        sqlQueryRep* statement = statementOf(state);
        const bool stores = statement->statusArea()->code() >= 0;
        statement->setCodeWithText(sqlCodeConversion, lengthToken,
                                   lexerOf(state)->tokenText(lengthToken));
        if (stores) statement->statusArea()->setToken(2, kind == 1 ? "CHAR" : "VARCHAR");
        return nullptr;
    }
    return create(state, kind == 1 ? sqlTypeChar : sqlTypeVarchar, length, 0);
}

sqlValue* sqlEnumTypeValue(sqlParseState* state, int32_t token) {
    const char* name = lexerOf(state)->tokenText(token);
    int32_t members = 0;
    const int32_t type = state->context->database->findEnumType(name, textLength(name), &members);
    if (type < 0) {
        statementOf(state)->setCodeAtToken(sqlCodeUnknownEnumType, token);
        return nullptr;
    }
    return create(state, sqlTypeEnumerated, type, members);
}

sqlValue* sqlIntervalTypeValue(sqlParseState* state, int32_t qualifier, int32_t leading,
                               int32_t fraction) {
    return create(state, sqlTypeIntervalYear + qualifier, leading, fraction);
}

// ---- Nodes and plans ----

sqlFunction* sqlBuildColumnReference(sqlParseState* state, int32_t token) {
    sqlNodeRequest r;
    r.kind = sqlFnColVal;
    r.token = token;
    for (int32_t i = 0; i < 3; ++i) r.name[i] = lexerOf(state)->namePart(token, i + 1);
    return state->builder->makeNode(statementOf(state), r);
}

sqlFunction* sqlBuildLiteral(sqlParseState* state, sqlTokenValue literal) {
    sqlNodeRequest r;
    r.kind = sqlFnLitVal;
    r.token = literal.token;
    r.value = literal.value;
    return state->builder->makeNode(statementOf(state), r);
}

sqlFunction* sqlBuildQualified(sqlParseState* state, sqlFunction* primary, bool primaryIsNode,
                               sqlTokenValue qualifier) {
    if (primaryIsNode && state->builder->takesResultInterval(primary)) {
        state->builder->setResultInterval(primary, qualifier.value);
        return primary;
    }
    sqlNodeRequest r;
    r.kind = sqlFnCast;
    r.token = qualifier.token;
    r.operand[0] = primary;
    r.value = qualifier.value;
    return state->builder->makeNode(statementOf(state), r);
}

sqlIterator* sqlBuildQuerySpec(sqlParseState* state, int32_t selectToken, sqlIterator* from,
                               sqlFunction* where, sqlCellList<sqlGroupingCell> grouping,
                               sqlTokenNode having, sqlCellList<sqlSelectItemCell> items,
                               sqlTokenCode distinct) {
    bool aggregate = false;
    for (sqlSelectItemCell* item = items.head; item != nullptr && !aggregate; item = item->next) {
        aggregate = item->expression != nullptr && item->expression->hasAggregate() != 0;
    }
    int32_t unique = distinct.code;
    sqlIteratorRequest r;
    r.token = selectToken;
    r.input[0] = from;
    r.where = where;
    r.items = items.head;
    if (grouping.head != nullptr || having.node != nullptr || aggregate) {
        // Without a grouping list the query yields one row: nothing to
        // remove.
        if (grouping.head == nullptr) unique = 0;
        r.kind = sqlIterGroup;
        r.grouping = grouping.head;
        r.having = having.node;
        r.clauseToken = grouping.head != nullptr ? grouping.token
                        : having.node != nullptr ? having.token
                                                 : selectToken;
    } else {
        r.kind = sqlIterSelect;
        r.clauseToken = selectToken;
    }
    sqlIterator* plan = state->builder->makeIterator(statementOf(state), r);
    if (plan == nullptr || unique == 0) return plan;
    sqlIteratorRequest u;
    u.kind = sqlIterUnique;
    u.token = selectToken;
    u.clauseToken = distinct.token;
    u.input[0] = plan;
    return state->builder->makeIterator(statementOf(state), u);
}

sqlFunction* sqlBuildFunctionCall(sqlParseState* state, int32_t nameToken,
                                  sqlValueListCell* arguments) {
    sqlQueryRep* statement = statementOf(state);
    const char* name = lexerOf(state)->tokenText(nameToken);
    const sqlBuiltinFunction* row = sqlFindBuiltinFunction(name, textLength(name));
    if (row == nullptr) {
        statement->setCodeWithText(sqlCodeUnknownFunction, nameToken, name);
        return nullptr;
    }
    sqlFunction* args[sqlMaxFunctionArguments] = {};
    int32_t count = 0;
    for (sqlValueListCell* cell = arguments; cell != nullptr; cell = cell->next) {
        if (count == sqlMaxFunctionArguments) {
            statement->setCodeWithText(sqlCodeTooManyArguments, nameToken, name);
            return nullptr;
        }
        args[count++] = cell->expression;
    }
    if (count < row->minArguments) {
        statement->setCodeWithText(sqlCodeTooFewArguments, nameToken, name);
        return nullptr;
    }
    if (count > row->maxArguments) {
        statement->setCodeWithText(sqlCodeTooManyArguments, nameToken, name);
        return nullptr;
    }
    return row->build(state, nameToken, args, count);
}
