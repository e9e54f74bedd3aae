/*
 * Builds the category picker by moving its props into an OptionPicker; counts pair with filters by
 * position, and a row beyond the end of the counts shows no number, only a check when it is
 * selected.
 */
#include "frontend/widgets/CategoryPicker.h"

#include "frontend/widgets/OptionPicker.h"

namespace kestrova {

Element categoryPicker(CategoryPickerProps props) {
  return component<OptionPicker>(OptionPickerProps{.label = "Category",
                                                   .options = std::move(props.filters),
                                                   .selected = std::move(props.selectedFilter),
                                                   .onSelect = std::move(props.onSelect),
                                                   .counts = std::move(props.counts),
                                                   .heading = false});
}

}  // namespace kestrova
