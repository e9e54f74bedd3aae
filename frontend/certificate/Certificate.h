#pragma once

#include <optional>
#include <string>

#include "frontend/backend/HttpTransport.h"
#include "frontend/certificate/Downloads.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova::certificate {

// One issued certificate as the screens show and print it.
struct CertificateItem {
  std::string id;
  std::string courseId;
  std::string courseTitle;
  std::string issueDate;  // already in the student's date form
  std::string certificateNumber;
  std::string instructorName;
  std::string signatureUrl;  // empty: none

  bool operator==(const CertificateItem&) const = default;
};

// "Certificate_{name}_{number}.pdf": every run of white space in the name
// becomes one "_" ("Student" without a name), "ID" stands for a missing
// number. Characters that would leave the folder or hide the file ("/",
// "\\", control characters) become "_" too.
std::string certificateFileName(const std::optional<std::string>& studentName,
                                const std::string& certificateNumber);

// Draws the item's certificate for the student, writes it as a PDF and saves
// it among the student's downloads. The signature picture is fetched first
// through `http` (http and https addresses only; any failure leaves it out).
// Drawing and writing run on a worker thread, so the screen keeps moving.
Task<Result<SavedFile>> makeCertificatePdf(HttpTransport& http, CertificateItem item,
                                           std::optional<std::string> studentName);

// The embedded background picture's bytes (empty when missing).
std::string backgroundPicture();

}  // namespace kestrova::certificate
