// Whether a typed search text can match a column at all. A text that cannot
// (a word in a code column, more characters than the column holds) finds
// nothing without asking the database, which would answer it with an error of
// its own instead of an empty list.
#pragma once

#include <string>
#include <string_view>

#include "persistence/result_orm.h"
#include "persistence/tabela.h"

namespace talvora::app {

// `texto` (UTF-8, as typed) searched in column `campo` of `classe` with
// `tipo` ("=" the whole value, "%" a part of its text). A column the class
// does not describe is left to the database.
bool textoPodeAchar(const persistence::TClassTabela& classe, const std::string& campo, std::string_view texto,
                    persistence::TOperatorSQL tipo);

}  // namespace talvora::app
