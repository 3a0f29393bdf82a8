// What a dataset tells a provider about itself when it has nothing better:
// the table a statement's text names, the order its ORDER BY gives, the
// indexes of chosen kinds, and the fields marked as the row's key.
#pragma once

#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/dbdefs.h"

namespace platform {

// The one table a statement's text works on: the table after FROM of a
// SELECT, after UPDATE, after INSERT INTO, after DELETE FROM. A schema
// prefix stays ("schema.table"); quotes around names go. Empty for a SELECT
// over more than one table (a list, a join) or over a derived table, and
// for any other statement. Quoted strings and comments are skipped.
std::string GetTableNameFromSQL(const std::string& sql);

// An index definition (with no name and no collection) for the ORDER BY of
// a statement's outermost level: its items' fields in order, those sorted
// DESC also among DescFields. An item is a field name of DataSet (a
// qualified name counts by its last part) or a 1-based position among its
// fields. nullptr without an ORDER BY, or when an item is anything else.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& sql, const TDataSet& dataSet);

// A new list with copies of the definitions of Source that carry one of
// IndexTypes among their options; with no types, of all of them.
std::unique_ptr<TIndexDefs> GetIndexDefs(const TIndexDefs& source, const TIndexOptions& indexTypes);

// The names of DataSet's fields whose provider flags hold pfInKey, joined by
// ";"; empty when none.
std::string GetKeyFields(const TDataSet& dataSet);

}  // namespace platform
