#include "store/LoginOutcome.h"

#include <utility>

#include "store/Book.h"

namespace kagirio::store {

PasswordFileFollowUp::PasswordFileFollowUp(Book& book,
                                           std::shared_ptr<const PasswordFileCheck> check)
    : book_(&book), check_(std::move(check)) {}

PasswordFileCheck::Answer PasswordFileFollowUp::check() const {
    return check_->run();
}

void PasswordFileFollowUp::finish(PasswordFileCheck::Answer answer) const {
    book_->followPasswordFile(std::move(answer));
}

}  // namespace kagirio::store
