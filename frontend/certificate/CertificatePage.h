#pragma once

#include <string>

#include "frontend/certificate/Cairo.h"

namespace kestrova::certificate {

// The page is 11 × 8.5 inches at 96 px per inch, drawn at twice that.
inline constexpr int kPageWidth = 1056;
inline constexpr int kPageHeight = 816;
inline constexpr int kRenderScale = 2;

// What one certificate says. Texts are shown as given; the caller puts in
// the fallbacks ("Instructor" for a missing instructor).
struct CertificateContent {
  std::string studentName;  // empty: "Student Name"
  std::string courseTitle;
  std::string issueDate;
  std::string certificateNumber;
  std::string instructorName;
};

// The pictures on the page; either may be missing (a null surface). Without
// a signature the instructor's name is written by hand in its place.
struct CertificatePictures {
  cairo_surface_t* background = nullptr;
  cairo_surface_t* signature = nullptr;
};

// The page rendered at scale 2 on white: a 2112 × 1632 opaque picture.
// Null only when cairo cannot allocate it.
Surface renderCertificatePage(const CertificateContent& content,
                              const CertificatePictures& pictures);

}  // namespace kestrova::certificate
