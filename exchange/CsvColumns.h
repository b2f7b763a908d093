#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exchange/RowConversion.h"

namespace kagirio::exchange {

// Which column of a CSV file holds which field, as its header row names them, case ignored:
// our own export's names (Title, Username, Password, URL, which KeePassXC writes too) and
// Bitwarden's (name, login_username, login_password, login_uri). A group column (KeePassXC's
// Group, whose path starts with the database's top group, or Bitwarden's folder) gives the
// row's group path. Other columns (Notes, TOTP and the like) are not read, and a row that
// holds something in them loses it.
class CsvColumns {
  public:
    // Throws ExchangeError: MissingColumn without a title or password column, DuplicateColumn
    // when two columns name one field.
    explicit CsvColumns(std::span<const std::string_view> header);

    std::size_t count() const { return count_; }
    // The fields of a row that has count() fields; a column the header lacks reads as empty.
    RowFields fieldsOf(std::span<const std::string_view> row) const;
    // What the row holds in columns that are not read, and its group.
    std::vector<Loss> lostOf(std::span<const std::string_view> row) const;

  private:
    std::array<std::optional<std::size_t>, 4> columns_;  // by store::EntryField
    std::optional<std::size_t> group_;
    bool groupHasTop_ = false;  // the group path starts with the top group's name
    std::vector<std::pair<std::size_t, Loss>> unread_;  // by column, what a filled one loses
    std::size_t count_;
};

}  // namespace kagirio::exchange
