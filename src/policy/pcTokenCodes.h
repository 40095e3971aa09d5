// Token codes of the policy language: the terminal symbols of the policy
// grammar. The policy lexer adapter (pcLexCustom) gives these codes to the
// keywords and special tokens of a policy text; the grammar declares its
// terminals with the same numbers. 256 and 257 are the parser's error and
// undefined-token codes (a three-part name or a star form has no code of
// its own and reaches the parser as the undefined token).
#pragma once

enum pcPolicyToken : int {
    // Policy words.
    pcTok_FILESET = 258,
    pcTok_RULE = 259,
    pcTok_SET = 260,
    pcTok_STGPOOL = 261,
    pcTok_POOL = 262,
    pcTok_VERSION = 263,
    pcTok_MIGRATE = 264,
    pcTok_DELETE = 265,
    pcTok_EXCLUDE = 266,
    pcTok_REPLICATE = 267,
    pcTok_THRESHOLD = 268,
    pcTok_WEIGHT = 269,
    pcTok_LIMIT = 270,
    pcTok_RESTORE = 271,
    pcTok_EXTERNAL = 272,
    pcTok_LIB = 273,

    // Expression words.
    pcTok_AND = 274,
    pcTok_BETWEEN = 275,
    pcTok_BOTH = 276,
    pcTok_CASE = 277,
    pcTok_CHAR = 278,
    pcTok_CHARACTER_LENGTH = 279,
    pcTok_CHAR_LENGTH = 280,
    pcTok_CONCAT = 281,
    pcTok_CURRENT = 282,
    pcTok_CURRENT_DATE = 283,
    pcTok_CURRENT_TIME = 284,
    // Reserved; CURRENT_TIMESTAMP is no policy keyword (it lexes as an
    // identifier and reaches the SQL engine as written).
    pcTok_CURRENT_TIMESTAMP = 285,
    pcTok_DATE = 286,
    pcTok_DAY = 287,
    pcTok_DAYOFWEEK = 288,
    pcTok_DAYOFYEAR = 289,
    pcTok_DAYS = 290,
    pcTok_DAYSINMONTH = 291,
    pcTok_DAYSINYEAR = 292,
    pcTok_ELSE = 293,
    pcTok_END = 294,
    pcTok_ESCAPE = 295,
    pcTok_EXTRACT = 296,
    pcTok_FALSE = 297,
    pcTok_FOR = 298,
    pcTok_FROM = 299,
    pcTok_HEX = 300,
    pcTok_HOUR = 301,
    pcTok_HOURS = 302,
    pcTok_IN = 303,
    pcTok_INT = 304,
    pcTok_INTEGER = 305,
    pcTok_INTERVAL = 306,
    pcTok_IS = 307,
    pcTok_LCASE = 308,
    pcTok_LEADING = 309,
    pcTok_LEFT = 310,
    pcTok_LENGTH = 311,
    pcTok_LIKE = 312,
    pcTok_LOWER = 313,
    pcTok_LTRIM = 314,
    pcTok_MINUTE = 315,
    pcTok_MINUTES = 316,
    pcTok_MOD = 317,
    pcTok_MONTH = 318,
    pcTok_MONTHS = 319,
    pcTok_NOT = 320,
    pcTok_NULL = 321,
    pcTok_OCTET_LENGTH = 322,
    pcTok_OR = 323,
    pcTok_POSITION = 324,
    pcTok_POSSTR = 325,
    pcTok_QUARTER = 326,
    pcTok_RAND = 327,
    pcTok_RIGHT = 328,
    pcTok_RTRIM = 329,
    pcTok_SECOND = 330,
    pcTok_SECONDS = 331,
    pcTok_SUBSTR = 332,
    pcTok_SUBSTRING = 333,
    pcTok_TIME = 334,
    pcTok_TIMESTAMP = 335,
    pcTok_TO = 336,
    pcTok_TRAILING = 337,
    pcTok_TRIM = 338,
    pcTok_TRUE = 339,
    pcTok_UCASE = 340,
    pcTok_UPPER = 341,
    pcTok_WEEK = 342,
    pcTok_WHEN = 343,
    pcTok_THEN = 344,
    pcTok_WHERE = 345,
    pcTok_YEAR = 346,
    pcTok_YEARS = 347,

    // Special tokens.
    pcTok_identifier = 348,      // also a double-quoted name
    pcTok_qualified_name = 349,  // a.b
    pcTok_enum_type_name = 350,
    pcTok_string_literal = 351,
    pcTok_decimal_literal = 352,
    pcTok_float_literal = 353,
    pcTok_hex_string = 354,
    pcTok_integer_literal = 355,
    pcTok_national_string = 356,
    pcTok_enum_literal = 357,  // TYPE::VALUE
    pcTok_enum_value_name = 358,
    pcTok_EQ = 359,         // = ==
    pcTok_GE = 360,         // >= ^< !<
    pcTok_GT = 361,         // >
    pcTok_LE = 362,         // <= ^> !>
    pcTok_LT = 363,         // <
    pcTok_NE = 364,         // <> ^= !=
    pcTok_CONCAT_OP = 365,  // ||
    pcTok_PLUS = 366,
    pcTok_MINUS = 367,
    pcTok_STAR = 368,
    pcTok_SLASH = 369,
    pcTok_PERCENT = 370,
    pcTok_POWER = 371,  // **
    pcTok_LPAREN = 372,
    pcTok_RPAREN = 373,
    pcTok_COMMA = 374,
};
