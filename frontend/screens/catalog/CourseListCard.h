#pragma once

#include "frontend/runtime/Element.h"
#include "frontend/screens/catalog/CourseListModel.h"

namespace kestrova {

// The course list's large card: picture with the expiry pill, the lock layer
// of an expired enrolment and the heart; subject, title, preview, figures,
// instructor and rating; then the learning bar of an enrolled course or the
// price with its button. The card, the bar and the button all open the
// course through the item's action; the heart does nothing.
Element courseListCard(const CourseListItem& item);

}  // namespace kestrova
