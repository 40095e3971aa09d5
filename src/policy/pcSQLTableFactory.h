// Table factories: how the policy database makes a table object for each
// statement that names a table. The statement's scan owns the object it is
// given and destroys it with the statement.
#pragma once

#include "policy/pcTableDesc.h"

class pcFileAttr;
class pcSQLDatabase;
class sqlBaseTable;

class pcSQLTableFactory {
  public:
    virtual ~pcSQLTableFactory() = default;
    // A new table object, or null when there is no memory.
    virtual sqlBaseTable* create() = 0;
};

// A file table (FILE_PLACEMENT or FILE_ALL) over the package's record.
class pcSQLFileTableFactory : public pcSQLTableFactory {
  public:
    // The record is not owned; the descriptor is copied.
    pcSQLFileTableFactory(const pcFileAttr* record, const pcTableDesc& desc)
        : record_(record), desc_(desc) {}
    sqlBaseTable* create() override;
    // The name the database matches for this table.
    const char* tableName() const { return desc_.name; }
    // The record the table reads.
    const pcFileAttr* record() const { return record_; }

  private:
    const pcFileAttr* record_;
    pcTableDesc desc_;
};

// A table that reads the database's lists (the catalogue tables).
class pcSQLDBRefTableFactory : public pcSQLTableFactory {
  public:
    using CreateFunction = sqlBaseTable* (*)(pcSQLDatabase* database);
    pcSQLDBRefTableFactory(CreateFunction function, pcSQLDatabase* database)
        : function_(function), database_(database) {}
    sqlBaseTable* create() override { return function_(database_); }

  private:
    CreateFunction function_;
    pcSQLDatabase* database_;
};

// A table that needs nothing.
class pcSQLSimpleTableFactory : public pcSQLTableFactory {
  public:
    using CreateFunction = sqlBaseTable* (*)();
    explicit pcSQLSimpleTableFactory(CreateFunction function) : function_(function) {}
    sqlBaseTable* create() override { return function_(); }

  private:
    CreateFunction function_;
};

// The table EMPTY.
class pcEmptyTableFactory : public pcSQLTableFactory {
  public:
    sqlBaseTable* create() override;
};

// The process's one EMPTY factory.
extern pcEmptyTableFactory pcEmptyFactory;
