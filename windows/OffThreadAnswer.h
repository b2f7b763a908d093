#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace kagirio::windows {

// What work run off the windows' thread hands back: its result, or the failure it threw, to
// be thrown again on the windows' thread where a handler can report it.
template <typename Result>
class OffThreadAnswer {
  public:
    template <typename Work>
    void run(Work& work) noexcept {
        try {
            result_.emplace(work());
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    Result take() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return std::move(*result_);
    }

  private:
    std::optional<Result> result_;
    std::exception_ptr failure_;
};

}  // namespace kagirio::windows
