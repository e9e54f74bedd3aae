// The Reviews tab: the review form for a student who may write one, then the
// course's reviews, newest first.

#include "frontend/format/LocalTime.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// The row is one image to a screen reader, read out by its label. A rating of 4 fills stars 1 to 4
// and leaves the fifth plain; the label gives the number as passed in, while the row has five
// stars whatever the rating.
Element stars(std::int64_t filled, int size) {
  auto row = span()
                 .cls("cd-stars")
                 .attr("role", "img")
                 .attr("aria-label", std::to_string(filled) + " out of 5 stars");
  for (int n = 1; n <= 5; ++n) {
    row.add(span().cls("cd-star").cls("filled", n <= filled).add(icon(Icon::Star, size)));
  }
  return row;
}

// The name is settled first because the generated avatar is made from it: a review with no user,
// or with a missing or empty name, shows "Student", and that name's avatar when there is no
// profile image.
Element reviewCard(const Review& review) {
  const std::string name = review.user && review.user->name && !review.user->name->empty()
                               ? *review.user->name
                               : "Student";
  const std::string picture =
      review.user && review.user->profile_image && !review.user->profile_image->empty()
          ? *review.user->profile_image
          : catalog::nameAvatarAddress(name);
  return div()
      .key(review.id)
      .cls("cd-review")
      .add(component<Avatar>(AvatarProps{picture, name, 40}),
           div()
               .cls("cd-review-body")
               .add(div()
                        .cls("cd-review-head")
                        .add(span().cls("cd-review-name").text(name),
                             span()
                                 .cls("cd-review-date")
                                 .text(format::localDateText(review.created_at.value_or("")))),
                    stars(review.rating, 14),
                    p().cls("cd-review-comment").text(review.comment.value_or(""))));
}

}  // namespace

// The upper part depends on the student, the lower on the reviews. A student who has already
// reviewed sees the thanks even when still allowed; one who has not and is not allowed sees
// neither thanks nor form.
Element CourseDetailsScreen::reviewsTab() {
  auto tab = div().add(div().cls("cd-tab-heading").add(el("h3").text("Course Reviews")));
  if (alreadyReviewed_()) {
    tab.add(p().cls("cd-reviewed")
                .text("You have already submitted a review for this course. Thank you!"));
  } else if (allowed()) {
    tab.add(reviewForm());
  }
  // Tested before the empty list, so the "No reviews yet" notice does not appear while the reviews
  // are still on their way. The form or the thanks stays above the spinner.
  if (reviewsLoading_())
    return std::move(tab).add(div().cls("cd-loading").add(div().cls("spinner")));
  const auto& reviews = reviews_();
  if (reviews.empty()) {
    return std::move(tab).add(p().cls("cd-muted").text("No reviews yet. Be the first to review!"));
  }
  auto list = div().cls("cd-reviews");
  // The cards keep the order of reviews_; nothing is sorted here.
  for (const Review& review : reviews) list.add(reviewCard(review));
  return std::move(tab).add(std::move(list));
}

// Rating, comment and busy state live in the screen's fields, so the form can be built anew from
// them without losing what was entered.
Element CourseDetailsScreen::reviewForm() {
  const int rating = reviewRating_();
  const bool busy = submitting_();
  auto picker =
      div().cls("cd-star-picker").attr("role", "radiogroup").attr("aria-label", "Your Rating");
  for (int n = 1; n <= 5; ++n) {
    // Filling and choosing differ: a rating of 3 fills stars 1 to 3, but star 3 alone is
    // aria-checked, because a radio group has one choice.
    picker.add(button()
                   .cls("cd-star")
                   .cls("filled", n <= rating)
                   .attr("role", "radio")
                   .attr("aria-checked", n == rating ? "true" : "false")
                   .attr("aria-label", std::to_string(n) + (n == 1 ? " star" : " stars"))
                   .onClick([this, n] { reviewRating_.set(n); })
                   .add(icon(Icon::Star, 24)));
  }
  auto submit = el("button").attr("type", "submit").cls("cd-submit");
  // Keeps the button from sending the review a second time while submitting_ is set.
  if (busy) submit.attr("disabled", "");
  return form()
      .cls("cd-review-form")
      .attr("aria-label", "Write a Review")
      .onSubmit([this] { spawn(submitReview()); })
      .add(el("h4").text("Write a Review"),
           p().cls("cd-muted")
               .text("Share your learning experience and feedback with other students."),
           div()
               .cls("cd-form-row")
               .add(span().cls("cd-form-label").text("Your Rating:"), std::move(picker)),
           label().cls("cd-form-label").attr("for", "cd-review-comment").text("Comment:"),
           textarea()
               .attr("id", "cd-review-comment")
               .attr("rows", "3")
               .attr("required", "")
               .attr("placeholder", "Write your review here...")
               .value(reviewComment_())
               .onInput([this](const std::string& v) { reviewComment_.set(v); }),
           std::move(submit).text(busy ? "Submitting..." : "Submit Review"));
}

}  // namespace kestrova
