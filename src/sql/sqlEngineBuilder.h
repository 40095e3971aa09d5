// sqlEngineBuilder: the parse-tree builder of the engine, making the
// statement's expression nodes and plan operators. A construct whose node
// or operator the engine does not have yet is refused as an unknown
// function (-348) at the token it is made at, with that token's text, so a
// statement using it fails to prepare cleanly.
#pragma once

#include "sql/sqlParseBuilder.h"

class sqlEngineBuilder : public sqlParseBuilder {
  public:
    sqlFunction* makeNode(sqlQueryRep* statement, const sqlNodeRequest& request) override;
    sqlIterator* makeIterator(sqlQueryRep* statement, const sqlIteratorRequest& request) override;
    bool takesResultInterval(sqlFunction* node) override;
    void setResultInterval(sqlFunction* node, sqlValue* interval) override;
};
