/*
 * Carries payment verifications from checkout to a final answer across restarts. The list in the
 * local store is the authority: each change reads it, edits it, writes it back and then copies it
 * to the observed field. Sending goes through the resender, which calls back with a student id and
 * learns from the returned bool whether something is left to send. A verification leaves the list
 * only on acceptance or refusal; any other error keeps it for a later round.
 */
#include "frontend/stores/PendingPayments.h"

#include <algorithm>
#include <cstdio>

#include "frontend/backend/TransportFailure.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/PersistedState.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"

namespace kestrova {
namespace {

// An absent text is stored as null, which optionalMember turns back into an absent one.
nlohmann::json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The member names must match those fromJson reads, or entries kept by an earlier run would be
// dropped as unreadable.
nlohmann::json toJson(const VerifyRequest& r) {
  return {{"razorpay_payment_id", r.payment.razorpay_payment_id},
          {"razorpay_order_id", r.payment.razorpay_order_id},
          {"razorpay_signature", r.payment.razorpay_signature},
          {"userId", r.userId},
          {"userEmail", optionalText(r.userEmail)},
          {"userName", optionalText(r.userName)},
          {"courseId", r.courseId},
          {"amount", r.amount},
          {"couponCode", optionalText(r.couponCode)}};
}

// A missing member and a null one both count as absent. A member of another type throws, which
// fromJson catches and turns into a rejected entry.
std::optional<std::string> optionalMember(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

// Nothing for an entry that is not a whole verification.
std::optional<VerifyRequest> fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    VerifyRequest r{{j.at("razorpay_payment_id").get<std::string>(),
                     j.at("razorpay_order_id").get<std::string>(),
                     j.at("razorpay_signature").get<std::string>()},
                    j.at("userId").get<std::string>(),
                    optionalMember(j, "userEmail"),
                    optionalMember(j, "userName"),
                    j.at("courseId").get<std::string>(),
                    j.at("amount").get<std::string>(),
                    optionalMember(j, "couponCode")};
    // The payment id identifies the entry, and the student and course ids decide whose it is and
    // what to reload, so none of them may be empty. The order id and signature only have to be
    // present as text.
    if (r.payment.razorpay_payment_id.empty() || r.userId.empty() || r.courseId.empty()) {
      return std::nullopt;
    }
    return r;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

PendingPayments::PendingPayments(BackendClient& backend, LocalStore& local, SessionStore& session,
                                 CourseStore& courses, ConnectivityStore& connectivity)
    : local_(local),
      courses_(courses),
      api_(backend),
      resender_(session, connectivity,
                [this](std::string userId) { return sendAll(std::move(userId)); }) {
  // Shows payments kept by earlier runs from the start, before any new one is submitted.
  pending.set(read());
}

std::vector<VerifyRequest> PendingPayments::read() {
  std::vector<VerifyRequest> requests;
  auto state = readPersistedState(local_, kKey);
  if (!state) return requests;
  const auto& list = (*state)["pending"];
  if (!list.is_array()) return requests;
  bool dropped = false;
  for (const auto& item : list) {
    if (auto request = fromJson(item)) {
      requests.push_back(std::move(*request));
    } else {
      std::fprintf(stderr, "Dropped an unreadable kept payment verification: %s\n",
                   item.dump().c_str());
      dropped = true;
    }
  }
  // Writes back the readable entries, so a bad one is reported once and not on each later read.
  if (dropped) write(requests);
  return requests;
}

// Replaces the whole stored list and leaves `pending` alone; submit and forget set that field
// themselves.
void PendingPayments::write(const std::vector<VerifyRequest>& requests) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : requests) list.push_back(toJson(r));
  writePersistedState(local_, kKey, {{"pending", std::move(list)}});
}

void PendingPayments::submit(VerifyRequest request) {
  auto requests = read();
  // A reference into `request`, so it may be used only until the request is moved into the list
  // below. Submitting a payment id again replaces the kept entry and puts it last.
  const auto& id = request.payment.razorpay_payment_id;
  std::erase_if(requests,
                [&](const VerifyRequest& r) { return r.payment.razorpay_payment_id == id; });
  requests.push_back(std::move(request));
  // Written before anything is sent: the program may end at any moment now.
  write(requests);
  pending.set(std::move(requests));
  retry();
}

// Reads the list afresh because a payment may have been submitted while sendAll was waiting;
// writing back an older copy would lose it.
void PendingPayments::forget(const std::string& paymentId) {
  auto requests = read();
  std::erase_if(requests,
                [&](const VerifyRequest& r) { return r.payment.razorpay_payment_id == paymentId; });
  write(requests);
  pending.set(std::move(requests));
}

void PendingPayments::retry() {
  resender_.sendNow();
}

std::optional<VerifyRequest> PendingPayments::unconfirmed(const std::string& userId,
                                                          const std::string& courseId) const {
  // The field holds payments of several students, so both ids must match; the earliest kept match
  // is returned.
  for (const auto& r : pending.peek()) {
    if (r.userId == userId && r.courseId == courseId) return r;
  }
  return std::nullopt;
}

Task<bool> PendingPayments::sendAll(std::string userId) {
  sending.set(true);
  bool kept = false;
  // A snapshot of this student's entries: payments submitted during the round are not part of it.
  std::vector<VerifyRequest> mine;
  for (const auto& r : read()) {
    if (r.userId == userId) mine.push_back(r);
  }
  for (auto& request : mine) {
    // Copied first, because the request is moved into the call and the ids are needed after it.
    const std::string paymentId = request.payment.razorpay_payment_id;
    const std::string courseId = request.courseId;
    auto verified = co_await api_.verify(std::move(request));
    if (verified) {
      const std::string notice = verified->warning.value_or("");
      // The course shows as the student's own before the checkout reopens.
      co_await courses_.loadMyCourses(userId);
      co_await courses_.reloadCourse(courseId);
      // Forgotten only after both reloads: if the program ends before this, the payment is still
      // kept and is sent again at a later start. `settled` comes last, so whoever reacts to it
      // finds the payment gone from `pending`.
      forget(paymentId);
      settled.update([&](auto& map) { map[paymentId] = {userId, courseId, true, notice}; });
    } else if (isRefusal(verified.error())) {
      std::fprintf(stderr, "Error verifying purchase: dropped payment %s: %s\n", paymentId.c_str(),
                   verified.error().message.c_str());
      forget(paymentId);
      settled.update([&](auto& map) {
        map[paymentId] = {userId, courseId, false, verified.error().message};
      });
    } else {
      std::fprintf(stderr, "Error verifying purchase: %s (kept to send again)\n",
                   verified.error().message.c_str());
      // One undelivered payment does not stop the rest. If three are sent and end accepted,
      // undelivered and refused, the second alone stays kept and the round answers false.
      kept = true;
    }
  }
  sending.set(false);
  co_return !kept;
}

}  // namespace kestrova
