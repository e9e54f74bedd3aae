/*
 * Draws certificate pages and checks them as pixels and as PDF, along with the rule for the file's
 * name. render() turns a CertificateContent into a cairo surface; from there it either goes
 * through pictureToPdf and is read back with Poppler, or goes to compare(), which measures it
 * against another surface. The approved-picture test also depends on a stored PNG and on an
 * environment variable that makes it overwrite that PNG.
 */
#include <gtest/gtest.h>
#include <poppler.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "frontend/certificate/Certificate.h"
#include "frontend/certificate/CertificatePage.h"
#include "frontend/certificate/CertificatePdf.h"
#include "frontend/certificate/Picture.h"

namespace kestrova::certificate {
namespace {

// The approved picture shows exactly these values, so changing one of them calls for a new
// picture.
const CertificateContent kContent{.studentName = "Ana Student",
                                  .courseTitle = "Foundations of Algebra",
                                  .issueDate = "15/12/2026",
                                  .certificateNumber = "KES-2026-000123",
                                  .instructorName = "Dr. Meera Rao"};

// The background is decoded on the first call and kept until the process ends, so the pointer
// passed on stays valid for later pages. A null signature asks for the page without a signature
// picture.
Surface render(const CertificateContent& content, cairo_surface_t* signature = nullptr) {
  static Surface background = decodePicture(backgroundPicture());
  return renderCertificatePage(content, {.background = background.get(), .signature = signature});
}

// Poppler hands out its documents and pages as GObject references owned by the caller, so they are
// given back with g_object_unref rather than delete.
struct DocumentRelease {
  void operator()(PopplerDocument* d) const { g_object_unref(d); }
};
struct PageRelease {
  void operator()(PopplerPage* p) const { g_object_unref(p); }
};

// A run of whitespace becomes one underscore and is not trimmed at the ends, so " Ana\t \nStudent
// " turns into "_Ana_Student_" and the full name shows double underscores. Slashes, backslashes
// and control characters become underscores as well, while dots and letters outside ASCII stay. A
// missing or empty name reads "Student", an empty number "ID".
TEST(CertificateFileName, FollowsTheNamingRule) {
  struct Case {
    std::optional<std::string> name;
    const char* number;
    const char* file;
  } cases[] = {
      {"Ana Student", "KES-1", "Certificate_Ana_Student_KES-1.pdf"},
      {"Ana  Student", "KES-1", "Certificate_Ana_Student_KES-1.pdf"},
      {" Ana\t \nStudent ", "7", "Certificate__Ana_Student__7.pdf"},
      {std::nullopt, "KES-1", "Certificate_Student_KES-1.pdf"},
      {"", "KES-1", "Certificate_Student_KES-1.pdf"},
      {"Ana", "", "Certificate_Ana_ID.pdf"},
      {std::nullopt, "", "Certificate_Student_ID.pdf"},
      {"Ravi Kumār", "C-9", "Certificate_Ravi_Kumār_C-9.pdf"},
      // A name or number can never point the file elsewhere.
      {"../../etc/x", "a/b", "Certificate_.._.._etc_x_a_b.pdf"},
      {"Ana\\Bob", "1\x01", "Certificate_Ana_Bob_1_.pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(certificateFileName(c.name, c.number), c.file) << c.name.value_or("(none)");
  }
}

TEST(CertificatePdf, IsOneLandscapePageCoveredByTheFullSizePicture) {
  auto page = render(kContent);
  ASSERT_TRUE(page);
  EXPECT_EQ(cairo_image_surface_get_width(page.get()), 2112);
  EXPECT_EQ(cairo_image_surface_get_height(page.get()), 1632);

  auto pdf = pictureToPdf(page.get());
  ASSERT_TRUE(pdf) << pdf.error().message;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  ASSERT_EQ(pdf->rfind("%PDF-", 0), 0u);

  // Declared before the document and the page, so it is released after both of them.
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(g_bytes_new(pdf->data(), pdf->size()),
                                                          g_bytes_unref);
  std::unique_ptr<PopplerDocument, DocumentRelease> document(
      poppler_document_new_from_bytes(bytes.get(), nullptr, nullptr));
  ASSERT_TRUE(document);
  ASSERT_EQ(poppler_document_get_n_pages(document.get()), 1);
  std::unique_ptr<PopplerPage, PageRelease> first(poppler_document_get_page(document.get(), 0));
  double width = 0, height = 0;
  poppler_page_get_size(first.get(), &width, &height);
  // The page is measured in points, the picture in pixels. 2816 / 2112 and 2176 / 1632 are both
  // 4/3, so the picture fills the page without being stretched.
  EXPECT_DOUBLE_EQ(width, 2816);
  EXPECT_DOUBLE_EQ(height, 2176);
  EXPECT_GT(width, height);

  GList* images = poppler_page_get_image_mapping(first.get());
  ASSERT_EQ(g_list_length(images), 1u);
  auto* mapping = static_cast<PopplerImageMapping*>(images->data);
  // The picture's area is in page points too. Corners at 0,0 and 2816,2176 mean no margin is left
  // on any side.
  EXPECT_NEAR(mapping->area.x1, 0, 0.01);
  EXPECT_NEAR(mapping->area.y1, 0, 0.01);
  EXPECT_NEAR(mapping->area.x2, 2816, 0.01);
  EXPECT_NEAR(mapping->area.y2, 2176, 0.01);
  // The image id is read through mapping, which points into the list, so this has to come before
  // the list is freed. The size of the extracted picture shows that it was embedded at full
  // resolution.
  Surface embedded(poppler_page_get_image(first.get(), mapping->image_id));
  poppler_page_free_image_mapping(images);
  ASSERT_TRUE(embedded);
  EXPECT_EQ(cairo_image_surface_get_width(embedded.get()), 2112);
  EXPECT_EQ(cairo_image_surface_get_height(embedded.get()), 1632);
}

// Mean difference per channel and the share of pixels that differ visibly.
struct Difference {
  // On the 0 to 255 scale of a colour channel.
  double mean = 0;
  // A fraction from 0 to 1, not a percentage.
  double visibleShare = 0;
};

// Both surfaces must use four bytes per pixel, and b must be at least as large as a, since only
// a's size is read. Rows are stepped by each surface's own stride because cairo may pad them. The
// fourth byte, alpha or unused, is left out on little-endian machines.
Difference compare(cairo_surface_t* a, cairo_surface_t* b) {
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  double total = 0;
  long visible = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        int d = std::abs(pa[y * sa + x * 4 + c] - pb[y * sb + x * 4 + c]);
        total += d;
        worst = std::max(worst, d);
      }
      // The worst channel decides, and a difference of exactly 48 does not count yet. Faint
      // differences in edge smoothing thus move the mean but not the visible share.
      if (worst > 48) ++visible;
    }
  }
  // The mean is taken over channels, the share over pixels. If one channel is off by 30 in every
  // pixel, the mean is 10 and the share 0.
  return {total / (3.0 * w * h), static_cast<double>(visible) / (static_cast<double>(w) * h)};
}

// The drawn page against the stored picture a person has looked at. Run
// with KESTROVA_REBASELINE=1 to store a new one on purpose.
TEST(CertificatePage, MatchesTheApprovedPicture) {
  auto page = render(kContent);
  ASSERT_TRUE(page);
  // The page is written out before any comparison, so a failed run still leaves a picture to look
  // at.
  std::filesystem::create_directories(KESTROVA_ARTIFACTS);
  cairo_surface_write_to_png(page.get(), KESTROVA_ARTIFACTS "/certificate.png");
  // Only the variable's presence counts, so even KESTROVA_REBASELINE=0 stores a new picture. The
  // comparison then runs against the file just written.
  if (std::getenv("KESTROVA_REBASELINE")) {
    std::filesystem::create_directories(
        std::filesystem::path(KESTROVA_CERTIFICATE_GOLDEN).parent_path());
    ASSERT_EQ(cairo_surface_write_to_png(page.get(), KESTROVA_CERTIFICATE_GOLDEN),
              CAIRO_STATUS_SUCCESS);
  }
  // cairo returns a surface object even when the file is missing or broken, so the status has to
  // be checked, not the pointer.
  Surface golden(cairo_image_surface_create_from_png(KESTROVA_CERTIFICATE_GOLDEN));
  ASSERT_EQ(cairo_surface_status(golden.get()), CAIRO_STATUS_SUCCESS) << "no golden picture";
  ASSERT_EQ(cairo_image_surface_get_width(golden.get()), 2112);
  ASSERT_EQ(cairo_image_surface_get_height(golden.get()), 1632);
  // Both as the same pixel format before comparing.
  Surface same(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2112, 1632));
  {
    Context cr(cairo_create(same.get()));
    cairo_set_source_surface(cr.get(), golden.get(), 0, 0);
    cairo_paint(cr.get());
  }
  // cairo requires a flush before its pixels are read directly, as compare() does.
  cairo_surface_flush(same.get());
  auto d = compare(page.get(), same.get());
  // The page has 2112 * 1632 = 3446784 pixels, so at most 17233 of them may differ visibly.
  EXPECT_LT(d.mean, 1.5);
  EXPECT_LT(d.visibleShare, 0.005);
}

// The fallbacks: no background, no name, a signature that is no picture, a
// very long title. Each still draws a whole page.
TEST(CertificatePage, DrawsAPageWithoutItsPictures) {
  Surface signature = decodePicture("not a picture");
  EXPECT_FALSE(signature);
  // Only PNG and JPEG are decoded: a GIF, a BMP or an SVG never reaches its loader.
  for (std::string_view other : {std::string_view("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13),
                                 std::string_view("BM\x3a\x00\x00\x00", 6),
                                 std::string_view("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")}) {
    EXPECT_FALSE(decodePicture(other)) << other;
  }
  // Three hundred wide letters without a space leave no word boundary at which the title could be
  // broken.
  CertificateContent bare{.studentName = "",
                          .courseTitle = std::string(300, 'W'),
                          .issueDate = "",
                          .certificateNumber = "",
                          .instructorName = "Instructor"};
  auto page = renderCertificatePage(bare, {});
  ASSERT_TRUE(page);
  auto pdf = pictureToPdf(page.get());
  ASSERT_TRUE(pdf);
  EXPECT_GT(pdf->size(), 1000u);
}

TEST(CertificatePage, UsesASignaturePictureWhenThereIsOne) {
  // A dark signature strip: the area above the rule turns dark where the
  // handwritten name would otherwise be light ink on white.
  Surface ink(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100));
  {
    Context cr(cairo_create(ink.get()));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
  }
  // decodePicture takes encoded bytes, so the strip is turned into a PNG first.
  auto png = pictureToPng(ink.get());
  ASSERT_TRUE(png);
  auto signature = decodePicture(png.value());
  ASSERT_TRUE(signature);
  auto with = render(kContent, signature.get());
  auto without = render(kContent);
  // The two pages differ only in the signature, so the difference must come from it: at least 6894
  // pixels have to change visibly.
  EXPECT_GT(compare(with.get(), without.get()).visibleShare, 0.002);
}

}  // namespace
}  // namespace kestrova::certificate
