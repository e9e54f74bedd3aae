#include "frontend/certificate/CertificatePage.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace kestrova::certificate {
namespace {

// Families with fallbacks: each list ends in a generic name, so a machine
// without the first choice still draws every text.
constexpr const char* kSans = "DejaVu Sans, sans-serif";
constexpr const char* kSerif = "P052, DejaVu Serif, serif";
constexpr const char* kCursive = "Dancing Script, Z003, cursive";
constexpr const char* kMono = "DejaVu Sans Mono, monospace";

struct Colour {
  double r, g, b;
};
constexpr Colour hex(unsigned rgb) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}
constexpr Colour kNavy = hex(0x1e3a8a);
constexpr Colour kTitleBlue = hex(0x1e40af);
constexpr Colour kBlue = hex(0x3b82f6);
constexpr Colour kSlate = hex(0x475569);
constexpr Colour kInk = hex(0x0f172a);
constexpr Colour kRuleGrey = hex(0xe2e8f0);
constexpr Colour kMuted = hex(0x64748b);
constexpr Colour kFaint = hex(0x94a3b8);

struct Style {
  const char* family = kSans;
  double size = 16;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  PangoStyle slant = PANGO_STYLE_NORMAL;
  double letterSpacing = 0;
  Colour colour = kInk;
};

struct LayoutRelease {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutRelease>;

struct Size {
  double width, height;
};

// One block of text in one style; `wrapWidth` > 0 wraps and centres it.
class TextBlock {
 public:
  TextBlock(cairo_t* cr, const std::string& text, const Style& style, double wrapWidth = 0)
      : layout_(pango_cairo_create_layout(cr)), colour_(style.colour) {
    // Metrics independent of the scale the page is drawn at, so the layout
    // is the same on screen, in tests and in the PDF.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout_.get()), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout_.get());

    PangoFontDescription* font = pango_font_description_from_string(style.family);
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_font_description_set_weight(font, style.weight);
    pango_font_description_set_style(font, style.slant);
    pango_layout_set_font_description(layout_.get(), font);
    pango_font_description_free(font);
    if (style.letterSpacing > 0) {
      PangoAttrList* attributes = pango_attr_list_new();
      pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(
                                             static_cast<int>(style.letterSpacing * PANGO_SCALE)));
      pango_layout_set_attributes(layout_.get(), attributes);
      pango_attr_list_unref(attributes);
    }
    if (wrapWidth > 0) {
      pango_layout_set_width(layout_.get(), static_cast<int>(wrapWidth * PANGO_SCALE));
      pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
      pango_layout_set_alignment(layout_.get(), PANGO_ALIGN_CENTER);
    }
    pango_layout_set_text(layout_.get(), text.c_str(), -1);
  }

  // Sets a run of the text (byte offsets) in another colour and weight.
  void emphasise(std::size_t from, Colour colour, PangoWeight weight) {
    PangoAttrList* attributes = pango_layout_get_attributes(layout_.get());
    PangoAttrList* list = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
    auto ranged = [from](PangoAttribute* a) {
      a->start_index = static_cast<guint>(from);
      a->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
      return a;
    };
    auto channel = [](double c) { return static_cast<guint16>(std::lround(c * 65535)); };
    pango_attr_list_insert(list, ranged(pango_attr_foreground_new(
                                     channel(colour.r), channel(colour.g), channel(colour.b))));
    pango_attr_list_insert(list, ranged(pango_attr_weight_new(weight)));
    pango_layout_set_attributes(layout_.get(), list);
    pango_attr_list_unref(list);
  }

  Size size() const {
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    double width = pango_layout_get_width(layout_.get()) > 0 ? pango_layout_get_width(layout_.get())
                                                             : logical.width;
    return {width / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
  }

  void draw(cairo_t* cr, double x, double y) const {
    cairo_save(cr);
    cairo_set_source_rgb(cr, colour_.r, colour_.g, colour_.b);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_.get());
    cairo_restore(cr);
  }
  // Centred on the vertical line at `centreX`.
  void drawCentred(cairo_t* cr, double centreX, double y) const {
    draw(cr, centreX - size().width / 2, y);
  }

 private:
  Layout layout_;
  Colour colour_;
};

void setColour(cairo_t* cr, Colour c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// A border of `width` drawn inside the box (x, y, w, h), as CSS draws one.
void strokeInside(cairo_t* cr, double x, double y, double w, double h, double width, Colour c) {
  cairo_save(cr);
  setColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_rectangle(cr, x + width / 2, y + width / 2, w - width, h - width);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void horizontalRule(cairo_t* cr, double x, double y, double w, double height, Colour c) {
  setColour(cr, c);
  cairo_rectangle(cr, x, y, w, height);
  cairo_fill(cr);
}

// The award mark of the application's icon set, `size` px wide at (x, y).
void drawAward(cairo_t* cr, double x, double y, double size, Colour c) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / 24, size / 24);
  setColour(cr, c);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 12, 8, 6, 0, 2 * M_PI);
  cairo_stroke(cr);
  // The ribbon: two tails meeting in a notch.
  cairo_move_to(cr, 15.477, 12.89);
  cairo_line_to(cr, 16.992, 21.416);
  cairo_curve_to(cr, 17.07, 21.86, 16.56, 22.17, 16.182, 21.886);
  cairo_line_to(cr, 12.602, 19.199);
  cairo_curve_to(cr, 12.25, 18.93, 11.76, 18.93, 11.405, 19.199);
  cairo_line_to(cr, 7.819, 21.885);
  cairo_curve_to(cr, 7.44, 22.17, 6.93, 21.86, 7.009, 21.416);
  cairo_line_to(cr, 8.523, 12.89);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Paints `picture` so that it covers the box, centred, cutting what sticks out.
void paintCover(cairo_t* cr, cairo_surface_t* picture, double w, double h) {
  double pw = cairo_image_surface_get_width(picture);
  double ph = cairo_image_surface_get_height(picture);
  if (pw <= 0 || ph <= 0) return;
  double scale = std::max(w / pw, h / ph);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_translate(cr, (w - pw * scale) / 2, (h - ph * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Paints `picture` into a box of at most (maxW × h), proportions kept,
// centred on centreX with its bottom at `bottom`.
void paintFitted(cairo_t* cr, cairo_surface_t* picture, double centreX, double bottom, double maxW,
                 double h) {
  double pw = cairo_image_surface_get_width(picture);
  double ph = cairo_image_surface_get_height(picture);
  if (pw <= 0 || ph <= 0) return;
  double scale = std::min(h / ph, maxW / pw);
  cairo_save(cr);
  cairo_translate(cr, centreX - pw * scale / 2, bottom - ph * scale);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Lays out and draws the page in page pixels (0,0)-(1056,816) onto `cr`,
// which the caller has scaled as it wants.
void drawCertificatePage(cairo_t* cr, const CertificateContent& content,
                         const CertificatePictures& pictures) {
  // Outer box: white under the background picture.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, kPageWidth, kPageHeight);
  cairo_fill(cr);
  if (pictures.background) paintCover(cr, pictures.background, kPageWidth, kPageHeight);

  // Frame (40 px in): white at 85% over the picture, 8 px navy border.
  const double frameX = 40, frameY = 40, frameW = kPageWidth - 80, frameH = kPageHeight - 80;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, frameX, frameY, frameW, frameH);
  cairo_fill(cr);
  strokeInside(cr, frameX, frameY, frameW, frameH, 8, kNavy);

  // Inner frame inside the frame's 20 px padding, with a 2 px blue border.
  const double innerX = frameX + 28, innerY = frameY + 28;
  const double innerW = frameW - 56, innerH = frameH - 56;
  strokeInside(cr, innerX, innerY, innerW, innerH, 2, kBlue);

  // The content box inside the inner frame's 40 px padding.
  const double left = innerX + 42, top = innerY + 42;
  const double width = innerW - 84, bottom = innerY + innerH - 42;
  const double centre = left + width / 2;
  double y = top;

  // Brand line: award mark, 12 px, the name.
  TextBlock brand(cr, "Kestrova",
                  {.size = 32, .weight = PANGO_WEIGHT_BOLD, .letterSpacing = 2, .colour = kNavy});
  auto brandSize = brand.size();
  double brandHeight = std::max(48.0, brandSize.height);
  double brandX = centre - (48 + 12 + brandSize.width) / 2;
  drawAward(cr, brandX, y + (brandHeight - 48) / 2, 48, kNavy);
  brand.draw(cr, brandX + 60, y + (brandHeight - brandSize.height) / 2);
  y += brandHeight + 40;

  TextBlock title(cr, upperCase("Certificate of Completion"),
                  {.family = kSerif, .size = 48, .letterSpacing = 4, .colour = kTitleBlue}, width);
  title.draw(cr, left, y);
  y += title.size().height + 20;

  TextBlock leadIn(cr, "This is to certify that", {.size = 20, .colour = kSlate}, width);
  leadIn.draw(cr, left, y);
  y += leadIn.size().height + 30;

  // The student's name over a rule at least 400 px long.
  const std::string& name =
      content.studentName.empty() ? std::string("Student Name") : content.studentName;
  TextBlock student(cr, name, {.size = 42, .slant = PANGO_STYLE_ITALIC, .colour = kInk});
  auto nameSize = student.size();
  if (nameSize.width > width) {
    student = TextBlock(cr, name, {.size = 42, .slant = PANGO_STYLE_ITALIC, .colour = kInk}, width);
    nameSize = student.size();
  }
  double ruleWidth = std::clamp(nameSize.width, 400.0, width);
  student.drawCentred(cr, centre, y);
  y += nameSize.height + 10;
  horizontalRule(cr, centre - ruleWidth / 2, y, ruleWidth, 2, kRuleGrey);
  y += 2 + 30;

  TextBlock secondLine(cr, "has successfully completed the course", {.size = 20, .colour = kSlate},
                       width);
  secondLine.draw(cr, left, y);
  y += secondLine.size().height + 20;

  TextBlock course(cr, content.courseTitle,
                   {.size = 32, .weight = PANGO_WEIGHT_BOLD, .colour = kNavy}, width);
  course.draw(cr, left, y);
  y += course.size().height + 60;

  // Foot row, 40 px in from both sides, its items sitting on the bottom of
  // the inner frame (or below the column when a long title fills it).
  const double footLeft = left + 40, footRight = left + width - 40;
  TextBlock issued(cr, "Issue Date: " + content.issueDate, {.size = 16, .colour = kMuted});
  issued.emphasise(std::string("Issue Date: ").size(), kInk, PANGO_WEIGHT_BOLD);
  TextBlock number(cr, "ID: " + content.certificateNumber,
                   {.family = kMono, .size = 14, .colour = kFaint});
  double leftHeight = issued.size().height + 5 + number.size().height;

  const double signatureBox = 60, columnWidth = 250;
  TextBlock signer(cr, content.instructorName,
                   {.size = 16, .weight = PANGO_WEIGHT_BOLD, .colour = kInk}, columnWidth);
  TextBlock role(cr, "Course Instructor", {.size = 14, .colour = kMuted}, columnWidth);
  double rightHeight = signatureBox + 10 + 2 + 10 + signer.size().height + role.size().height;

  double footBottom = std::max(bottom, y + std::max(leftHeight, rightHeight));
  double leftTop = footBottom - leftHeight;
  issued.draw(cr, footLeft, leftTop);
  number.draw(cr, footLeft, leftTop + issued.size().height + 5);

  double columnCentre = footRight - columnWidth / 2;
  double signatureBottom = footBottom - rightHeight + signatureBox;
  if (pictures.signature) {
    paintFitted(cr, pictures.signature, columnCentre, signatureBottom, columnWidth, signatureBox);
  } else {
    TextBlock handwritten(cr, content.instructorName,
                          {.family = kCursive, .size = 24, .colour = kNavy}, columnWidth);
    handwritten.draw(cr, columnCentre - columnWidth / 2,
                     signatureBottom - handwritten.size().height);
  }
  double ruleY = signatureBottom + 10;
  horizontalRule(cr, columnCentre - columnWidth / 2, ruleY, columnWidth, 2, kFaint);
  signer.draw(cr, columnCentre - columnWidth / 2, ruleY + 12);
  role.draw(cr, columnCentre - columnWidth / 2, ruleY + 12 + signer.size().height);
}

}  // namespace

Surface renderCertificatePage(const CertificateContent& content,
                              const CertificatePictures& pictures) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth * kRenderScale,
                                             kPageHeight * kRenderScale));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  Context cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kRenderScale, kRenderScale);
  drawCertificatePage(cr.get(), content, pictures);
  cairo_surface_flush(surface.get());
  return surface;
}

}  // namespace kestrova::certificate
