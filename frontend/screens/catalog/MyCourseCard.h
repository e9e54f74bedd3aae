#pragma once

#include "frontend/runtime/Element.h"
#include "frontend/screens/catalog/MyCoursesModel.h"

namespace kestrova {

// A card of my courses: picture with the category or "EXPIRED" badge and the
// access pill, title, length and lesson count, completion bar and the
// "Resume Learning" or "Renew Access" button. The card and its button open
// the course through the item's action.
Element myCourseCard(const MyCourseItem& item);

}  // namespace kestrova
