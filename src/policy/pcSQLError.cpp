#include "policy/pcSQLError.h"

#include <cstdio>
#include <cstring>

#include "foundation/fcString.h"
#include "runtime/nls.h"
#include "sql/sqlStatusArea.h"

namespace {

enum : int32_t {
    classNone = 0,
    classNoMemory = 3001,
    classGeneral = 50001,
    classIncomplete = 50002,
    className = 50004,
    classRunTime = 50010,
    classCancelled = 50011,
    classUnexpected = 99001,
};

struct Message {
    int32_t code;
    int set;
    int number;
    const char* text;
    int32_t rcClass;
};

// One row per code with a text of its own (catalogue set 52).
const Message messages[] = {
    {1, NLSMSG(52, 1, "The character string '%1$s' was truncated during assignment."), classNone},
    {2, NLSMSG(52, 2, "The result of character string concatenation was truncated."), classNone},
    {-200, NLSMSG(52, 3, "Insufficient memory was available to process the SQL statement."),
     classNoMemory},
    {-300, NLSMSG(52, 4, "An SQL parser stack overflow occurred while processing token '%1$s'."),
     classUnexpected},
    {-301, NLSMSG(52, 5, "Unexpected SQL key word token - '%1$s'."), classGeneral},
    {-302, NLSMSG(52, 6, "Unexpected SQL enumerated type name token - '%1$s'."), classGeneral},
    {-303, NLSMSG(52, 7, "Unexpected SQL identifier token - '%1$s'."), classGeneral},
    {-304, NLSMSG(52, 8, "Unexpected SQL literal token - '%1$s'."), classGeneral},
    {-305, NLSMSG(52, 9, "Unexpected SQL operator token - '%1$s'."), classGeneral},
    {-306, NLSMSG(52, 10, "Unexpected SQL punctuation token - '%1$s'."), classGeneral},
    {-307, NLSMSG(52, 11, "The SQL statement is incomplete; additional tokens are required."),
     classIncomplete},
    {-308, NLSMSG(52, 12, "Invalid SQL token - '%1$s'."), classGeneral},
    {-309, NLSMSG(52, 13, "Invalid SQL numeric literal token - '%1$s'."), classGeneral},
    {-310, NLSMSG(52, 14, "Invalid character string literal token - '%1$s'."), classGeneral},
    {-311, NLSMSG(52, 15, "Invalid SQL identifier token - '%1$s'."), classGeneral},
    {-312, NLSMSG(52, 16, "Invalid SQL enumerated type name - '%1$s'."), classGeneral},
    {-313, NLSMSG(52, 17, "SQL identifier token '%1$s' is too long."), classGeneral},
    {-314, NLSMSG(52, 18, "The SQL token beginning with '%1$s' is missing an ending delimiter."),
     classGeneral},
    {-315, NLSMSG(52, 19, "The SQL data types %1$s and %2$s are incompatible for operator '%3$s'."),
     classGeneral},
    {-316, NLSMSG(52, 20, "Unable to resolve SQL enumerated type for value '%1$s'."), classGeneral},
    {-317,
     NLSMSG(52, 21,
            "The SQL data type of expression '%1$s' is %2$s; expecting an integer expression."),
     classGeneral},
    {-321,
     NLSMSG(52, 22,
            "The SQL data type of expression '%1$s' is %2$s; expecting a Boolean expression."),
     classGeneral},
    {-322,
     NLSMSG(52, 23,
            "The SQL data type of expression '%1$s' is %2$s; expecting a numeric expression."),
     classGeneral},
    {-323,
     NLSMSG(52, 24,
            "The SQL data type of expression '%1$s' is %2$s; expecting a numeric or interval "
            "expression."),
     classGeneral},
    {-324,
     NLSMSG(52, 25,
            "The SQL data type of expression '%1$s' is %2$s; expecting a character string "
            "expression."),
     classGeneral},
    {-325,
     NLSMSG(52, 26,
            "The SQL data type of expression '%1$s' is %2$s; expecting a date, timestamp, "
            "character string date, character string timestamp, or interval expression."),
     classGeneral},
    {-326,
     NLSMSG(52, 27,
            "The SQL data type of expression '%1$s' is %2$s; expecting a time, timestamp, "
            "character string time, character string timestamp, or interval expression."),
     classGeneral},
    {-327,
     NLSMSG(52, 28,
            "The SQL data type of expression '%1$s' is %2$s; expecting a date or character "
            "string date expression."),
     classGeneral},
    {-328,
     NLSMSG(52, 29,
            "The SQL data type of expression '%1$s' is %2$s; expecting a time or character "
            "string time expression."),
     classGeneral},
    {-330,
     NLSMSG(52, 30,
            "The SQL data type of expression '%1$s' is %2$s; expecting a date, timestamp, "
            "character string date, or character string timestamp expression."),
     classGeneral},
    {-331,
     NLSMSG(52, 31,
            "The SQL data type of expression '%1$s' is %2$s; expecting an interval containing "
            "a single date-time field."),
     classGeneral},
    {-332,
     NLSMSG(52, 32,
            "A number can not be converted to SQL data type INTERVAL if the interval contains "
            "multiple date-time fields."),
     classGeneral},
    {-333, NLSMSG(52, 33, "The expression '%1$s' is not an integer constant."), classGeneral},
    {-334,
     NLSMSG(52, 34, "A subquery used in an SQL expression must specify a single result column."),
     classGeneral},
    {-335,
     NLSMSG(52, 35,
            "A subquery expression may not contain a reference to a column name that is "
            "contained in an outer query expression."),
     classGeneral},
    {-336, NLSMSG(52, 36, "The maximum nesting depth for subquery expressions has been exceeded."),
     classGeneral},
    {-337, NLSMSG(52, 37, "The WHERE clause must not contain an aggregate function."),
     classGeneral},
    {-338,
     NLSMSG(52, 38,
            "The result data type of a CASE expression can not be determined; at least one "
            "non-null THEN or ELSE expression must be specified."),
     classGeneral},
    {-339,
     NLSMSG(52, 39,
            "The date-time field %1$s is not present in the expression '%2$s' (data type "
            "%3$s)."),
     classGeneral},
    {-340,
     NLSMSG(52, 40,
            "The SQL aggregate function %1$s can not be nested within another aggregate "
            "function."),
     classGeneral},
    {-341,
     NLSMSG(52, 41, "An SQL subquery expression can not be nested within an aggregate function."),
     classGeneral},
    {-342,
     NLSMSG(52, 42,
            "The column '%1$s' is not allowed in this context; it must either be named in the "
            "GROUP BY clause or be nested within an aggregate function."),
     classGeneral},
    {-343, NLSMSG(52, 43, "The reference '%1$s' is an unknown SQL table name."), className},
    {-344, NLSMSG(52, 44, "The reference '%1$s' is an unknown SQL column name."), className},
    {-345, NLSMSG(52, 45, "The column reference '%1$s' matches more than one SQL column name."),
     classGeneral},
    {-346,
     NLSMSG(52, 46,
            "The column reference '%1$s' is not allowed in this context because it is part of "
            "an outer SQL query expression."),
     classGeneral},
    {-347,
     NLSMSG(52, 47,
            "The column reference '%1$s' is a duplicate of another SQL column name in the same "
            "list."),
     classGeneral},
    {-348, NLSMSG(52, 48, "The reference '%1$s' is an unknown SQL scalar function name."),
     classGeneral},
    {-349, NLSMSG(52, 49, "Too few arguments are specified for SQL scalar function %1$s."),
     classGeneral},
    {-350, NLSMSG(52, 50, "Too many arguments are specified for SQL scalar function %1$s."),
     classGeneral},
    {-351, NLSMSG(52, 51, "The reference '%1$s' is not a column of the SQL result table."),
     className},
    {-400, NLSMSG(52, 52, "Division by zero was detected for operator '%1$s'."), classRunTime},
    {-401,
     NLSMSG(52, 53, "The value '%1$s' can not be assigned or converted to SQL data type %2$s."),
     classRunTime},
    {-402, NLSMSG(52, 54, "Arithmetic overflow occurred for SQL operator '%1$s'."), classRunTime},
    {-403,
     NLSMSG(52, 55,
            "Arithmetic or date-time overflow occurred for SQL operator '%1$s' for values "
            "'%2$s' (data type %3$s) and '%4$s' (data type %5$s)."),
     classRunTime},
    {-404,
     NLSMSG(52, 56,
            "The value '%1$s' (data type %2$s) is not a valid argument for operator '%3$s'."),
     classRunTime},
    {-407,
     NLSMSG(52, 57,
            "The value '%1$s' (data type %2$s) is not a valid character string representation "
            "of an SQL date or a timestamp for operator '%3$s'."),
     classRunTime},
    {-408,
     NLSMSG(52, 58,
            "The value '%1$s' (data type %2$s) is not a valid character string representation "
            "of an SQL time or a timestamp for operator '%3$s'."),
     classRunTime},
    {-409,
     NLSMSG(52, 59,
            "An SQL subquery used in a scalar expression must yield a table that contains at "
            "most one row."),
     classRunTime},
    {-410,
     NLSMSG(52, 60, "The SQL character string expression '%1$s' must return a single character."),
     classRunTime},
    {-411, NLSMSG(52, 61, "An error occurred accessing SQL base table '%1$s'."), classRunTime},
    {-412, NLSMSG(52, 71, "Query requires Temporary Tables, which are not supported."),
     classUnexpected},
    {-413, NLSMSG(52, 62, "An error occurred creating an SQL temporary table."), classRunTime},
    {-414, NLSMSG(52, 63, "An error occurred inserting a row in an SQL temporary table."),
     classRunTime},
    {-415, NLSMSG(52, 64, "SQL temporary table storage has been exhausted."), classRunTime},
    {-416, NLSMSG(52, 65, "SQL temporary table row is too large."), classRunTime},
    {-800, NLSMSG(52, 68, "Policy set syntax version %1$s not supported."), classGeneral},
    {-801, NLSMSG(52, 69, "Object name '%1$s' is not valid."), classGeneral},
    {-802, NLSMSG(52, 70, "Policy set must start with VERSION."), classGeneral},
    {-803, NLSMSG(52, 80, "Keyword '%1$s' begins a second %2$s clause - only one is allowed."),
     classGeneral},
    {-804, NLSMSG(52, 81, "This '%1$s' rule is missing a %2$s required clause."), classGeneral},
    {-805, NLSMSG(52, 82, "This '%1$s' rule is of unknown type or not supported."), classGeneral},
};

const Message* findMessage(int32_t code) {
    for (const Message& m : messages)
        if (m.code == code) return &m;
    return nullptr;
}

bool hasEmptyText(int32_t code) { return code == 0 || code == 3 || code == 100 || code == -421; }

// A message token as a format argument: its bytes, each control byte
// written as a blank, cut to what the line can hold.
void cleanToken(const char* token, char* out) {
    int n = 0;
    for (; token[n] != '\0' && n < pcSQLErrorMaxLine; ++n) {
        unsigned char c = static_cast<unsigned char>(token[n]);
        out[n] = (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    }
    out[n] = '\0';
}

}  // namespace

int pcSQLErrorMessage(int32_t code) {
    if (hasEmptyText(code)) return 0;
    const Message* m = findMessage(code);
    return m != nullptr ? m->number : pcSQLErrorUnexpectedMsg;
}

fcRC formatSQLError(const sqlStatusArea* status, fcString* text) {
    const int32_t code = status->code();
    char line[pcSQLErrorMaxLine + 1];
    line[0] = '\0';
    int32_t rcClass = classNone;

    const Message* m = findMessage(code);
    if (hasEmptyText(code)) {
        // The codes 0, 3 and 100 are class 0, a cancelled statement 50011.
        rcClass = code == -421 ? classCancelled : classNone;
    } else if (m == nullptr) {
        // -405 and -406 lie among the run-time errors, but they have no
        // text of their own, so they take message 72 and its class.
        const char* format = nlsGetMsg(52, 72, "Unexpected SQL result code - %1$d.");
        snprintf(line, sizeof line, format, static_cast<int>(code));
        rcClass = classUnexpected;
    } else {
        char tokens[sqlStatusArea::tokenCount][pcSQLErrorMaxLine + 1];
        for (int32_t i = 0; i < sqlStatusArea::tokenCount; ++i)
            cleanToken(status->token(i + 1), tokens[i]);
        const char* format = nlsGetMsg(m->set, m->number, m->text);
        snprintf(line, sizeof line, format, tokens[0], tokens[1], tokens[2], tokens[3], tokens[4]);
        rcClass = m->rcClass;
    }
    text->assign(line, static_cast<int>(strlen(line)));
    return fcRC(rcClass);
}
