// Answers the modal run of a dialog of type T by running `action` on it; its result is what ShowModal
// returns.
#pragma once

#include <wx/testing.h>

#include <functional>

namespace quillet_test {

template <class T>
class ExpectModalDo : public wxExpectModalBase<T, ExpectModalDo<T>> {
  public:
    explicit ExpectModalDo(std::function<int(T*)> action) : action_(std::move(action)) {}

  protected:
    int OnInvoked(T* dialog) const override { return action_(dialog); }

  private:
    std::function<int(T*)> action_;
};

}  // namespace quillet_test
