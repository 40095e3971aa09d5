// Renders a lexer's tokens and error as one line, so lexer tests can be
// tables of text -> expected tokens. Each token is
//   NAME/class@offset+length'text'
// followed by its value words: (p1,p2,p3) for name parts, #digits.scale
// for numbers, <TYPE,VALUE> for an enumerated literal. NAME comes from the
// given naming function (keyword or special-token name). An error ends the
// line as  !code@offset+length'text'.
#pragma once

#include <functional>
#include <string>

#include "sql/sqlLex.h"

inline std::string renderTokens(const sqlLex& lex,
                                const std::function<std::string(int32_t)>& name) {
    std::string out;
    for (int32_t i = 0; i < lex.tokenCount(); ++i) {
        if (!out.empty()) out += ' ';
        out += name(lex.tokenCode(i)) + "/" + std::to_string(lex.tokenClass(i)) + "@" +
               std::to_string(lex.tokenOffset(i)) + "+" + std::to_string(lex.tokenLength(i)) + "'" +
               lex.tokenText(i) + "'";
        switch (lex.tokenValueKind(i)) {
            case sqlValueKindName:
                out += std::string("(") + lex.namePart(i, 1) + "," + lex.namePart(i, 2) + "," +
                       lex.namePart(i, 3) + ")";
                break;
            case sqlValueKindNumeric:
                out += "#" + std::to_string(lex.numberParts(i)) + "." +
                       std::to_string(lex.numberScale(i));
                break;
            case sqlValueKindEnum: {
                const char* t;
                const char* v;
                lex.enumParts(i, &t, &v);
                out += std::string("<") + t + "," + v + ">";
                break;
            }
            default:
                break;
        }
    }
    if (lex.errorCode() != 0) {
        int32_t off, len;
        const char* text = lex.errorInfo(&off, &len);
        if (!out.empty()) out += ' ';
        out += "!" + std::to_string(lex.errorCode()) + "@" + std::to_string(off) + "+" +
               std::to_string(len) + "'" + text + "'";
    }
    return out;
}
