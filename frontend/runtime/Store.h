#pragma once

#include <memory>

#include "frontend/runtime/Field.h"

namespace kestrova {

// Base of the shared stores: fields declared as `Field<T> name{this, start};`
// and actions as plain methods. After the fields of a store changed during a
// loop turn, committed() runs once on a later turn, when every change of the
// step is in place (persisted stores write their record there).
class Store {
 public:
  Store() = default;
  virtual ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

 protected:
  virtual void committed() {}

 private:
  friend class detail::FieldBase;
  void fieldChanged();
  bool commitPosted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrova
