/*
 * Checks the certificates screen from its list through to the PDF file on disk. A test scripts the
 * figures, certificate rows and instructors through issued(), changes single answers where needed,
 * and then calls open(). Downloads run on the world's loop, so after a click finish() drives that
 * loop until the buttons are usable again and the awaited file or message is there. Files are
 * written below world.home, where the tests look for names, contents and leftovers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/certificate/CertificatePdf.h"
#include "frontend/format/LocalDate.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/CertificatesScreen.h"
#include "tests/screens/learning/ProgressWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::Harness;
using testing::ProgressWorld;
namespace fs = std::filesystem;

// Four courses, three of them flagged: c1, c3 and c4. The flag decides which certificates are
// asked for, not which are listed, because issued() answers c3 without a row.
constexpr const char* kThreeCourses =
    R"({"courses_enrolled":3,"total_watch_time":0,"course_progress":[
  {"course_id":"c1","course_title":"Basic Algebra","completed_chapters":4,"total_chapters":4,"completion_percentage":100,"has_certificate":true},
  {"course_id":"c2","course_title":"Physics","completed_chapters":1,"total_chapters":4,"completion_percentage":25,"has_certificate":false},
  {"course_id":"c3","course_title":"Fine Arts","completed_chapters":2,"total_chapters":2,"completion_percentage":100,"has_certificate":true},
  {"course_id":"c4","course_title":"History","completed_chapters":3,"total_chapters":3,"completion_percentage":100,"has_certificate":true}]})";

// An empty number is allowed and is used for c4, whose saved file name then ends in "ID".
std::string certificateRow(const std::string& course, const std::string& number) {
  return nlohmann::json{{"id", "cert-" + course},
                        {"user_id", "u1"},
                        {"course_id", course},
                        {"issued_at", "2026-03-05T10:00:00.000Z"},
                        {"certificate_number", number}}
      .dump();
}

// An empty signature is sent as JSON null, the form for an instructor without a picture. The
// instructor sits nested in the course row, as a joined read returns it.
std::string instructor(const std::string& name, const std::string& signature = "") {
  nlohmann::json teacher = {{"name", name}};
  teacher["signature_url"] =
      signature.empty() ? nlohmann::json(nullptr) : nlohmann::json(signature);
  return nlohmann::json{{"instructor_id", "i1"}, {"instructors", teacher}}.dump();
}

// The body PostgREST sends when a single object was requested and no row matched; it goes with
// status 406.
const char* kNoRow =
    R"({"code":"PGRST116","message":"JSON object requested, multiple (or no) rows returned"})";

class CertificatesScreenTest : public ::testing::Test {
 protected:
  CertificatesScreenTest() { world.signIn(); }
  // May be called again within a test: the new harness replaces the old one and reads the backend
  // afresh.
  void open() {
    h = std::make_unique<Harness>(std::make_unique<CertificatesScreen>(world.app()),
                                  "/certificates");
  }
  // Two certificates (c1, c4); c3 has none issued.
  void issued() {
    world.analytics(200, kThreeCourses);
    // The certificate answers are told apart by the course filter in the URL. The instructor
    // answer below stops at the select list, so it serves the three flagged courses alike until a
    // test narrows it.
    world.http->on("GET", "/rest/v1/certificates?select=*&user_id=eq.u1&course_id=eq.c1", 200,
                   certificateRow("c1", "KES-2026-0001"));
    world.http->on("GET", "/rest/v1/certificates?select=*&user_id=eq.u1&course_id=eq.c3", 406,
                   kNoRow);
    world.http->on("GET", "/rest/v1/certificates?select=*&user_id=eq.u1&course_id=eq.c4", 200,
                   certificateRow("c4", ""));
    world.http->on("GET", "/rest/v1/courses?select=instructor_id", 200,
                   instructor("Dr. Meera Rao"));
  }
  // Compares the whole class attribute and keeps the order in which findAll meets the nodes, so
  // callers check the order of the cards as well as their titles.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (auto* n : h->findAll([](const DomNode& n) {
           return n.attrs.count("class") && n.attrs.at("class") == "certs-title";
         })) {
      out.push_back(n->textContent());
    }
    return out;
  }
  // Runs the loop until the PDF being made is finished (no button waits
  // any more) and `done` holds.
  bool finish(const std::function<bool()>& done) {
    // The condition is run again as the loop turns. settle() comes first so that the buttons are
    // looked up in an up-to-date tree. Both halves are needed: a file can exist while its button
    // is still waiting.
    return world.loop.runUntil([&] {
      h->settle();
      bool waiting = !h->findAll([](const DomNode& n) {
                         return n.tag == "button" && n.attr("disabled");
                       }).empty();
      return !waiting && done();
    });
  }

  ProgressWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(CertificatesScreenTest, ListsIssuedCertificatesInOrderReadingOneCourseAtATime) {
  issued();
  open();
  // Physics is not flagged and Fine Arts has no certificate row, which leaves two cards out of
  // four courses.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Basic Algebra", "History"}));
  // The expected date goes through the same formatter as the screen, so the check holds in
  // whatever time zone the machine uses.
  auto issuedOn = format::shortLocalDate(*format::parseInstant("2026-03-05T10:00:00.000Z"));
  EXPECT_NE(h->findByText("Issued: " + issuedOn), nullptr);
  EXPECT_NE(h->findByText("ID: KES-2026-0001"), nullptr);

  // Certificate then instructor, course after course, for the three flagged ones.
  std::vector<std::string> order;
  // The last two characters of these URLs are the course id, because the course filter ends the
  // query and the ids are two characters long.
  for (const auto& r : world.http->requests()) {
    if (r.url.find("/rest/v1/certificates") != std::string::npos)
      order.push_back("cert " + r.url.substr(r.url.size() - 2));
    if (r.url.find("/rest/v1/courses") != std::string::npos)
      order.push_back("course " + r.url.substr(r.url.size() - 2));
  }
  // Strict alternation shows that one course is finished before the next is started. The
  // instructor of c3 is read although its certificate has no row.
  EXPECT_EQ(order, (std::vector<std::string>{"cert c1", "course c1", "cert c3", "course c3",
                                             "cert c4", "course c4"}));
}

// A failed read of the figures looks the same as having no certificates: the empty state appears
// and no alert is raised.
TEST_F(CertificatesScreenTest, ShowsTheEmptyStateWhenNothingIsIssuedOrTheFiguresFail) {
  for (int status : {200, 500}) {
    world.analytics(status, status == 200 ? R"({"course_progress":[]})" : R"({"message":"boom"})");
    open();
    EXPECT_NE(h->findByText("No certificates yet"), nullptr) << status;
    EXPECT_NE(h->findByText("Complete a course to earn your first certificate!"), nullptr);
    EXPECT_TRUE(h->alerts.empty());
  }
}

TEST_F(CertificatesScreenTest, LeavesOutACourseWhoseInstructorCannotBeRead) {
  issued();
  // The leading "&id=" matches the course read alone, since a certificate URL has "&course_id="
  // there. It is registered after issued() so that it takes over from the general instructor
  // answer.
  world.http->on("GET", "&id=eq.c4", 500, R"({"message":"down"})");
  open();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Basic Algebra"}));
}

// Follows one download from click to file, then looks at the request for the signature picture,
// which goes to another host and has to carry neither the apikey nor the authorization header.
TEST_F(CertificatesScreenTest, DownloadSavesThePdfAmongTheDownloadsWithoutTheProjectsKey) {
  issued();
  // The signature comes from another service; its picture is a small PNG.
  cairo_surface_t* ink = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 40);
  auto png = certificate::pictureToPng(ink);
  cairo_surface_destroy(ink);
  // Replaces the instructor without a signature that issued() registered, so it has to come after
  // that call.
  world.http->on("GET", "/rest/v1/courses?select=instructor_id", 200,
                 instructor("Dr. Meera Rao", "http://127.0.0.1:9/signatures/rao.png"));
  world.http->on("GET", "/signatures/rao.png", 200, png.value());
  open();

  h->click(h->getByRole("button", "Download PDF for Basic Algebra"));
  // Looked up again after the click and before the loop runs, to show that the button is disabled
  // at once.
  auto& pressed = h->getByRole("button", "Download PDF for Basic Algebra");
  EXPECT_NE(pressed.attr("disabled"), nullptr);
  ASSERT_TRUE(finish([&] {
    return h->findAll([](const DomNode& n) {
              return n.attrs.count("role") && n.attrs.at("role") == "status" &&
                     n.textContent().find("Saved") != std::string::npos;
            }).size() == 1;
  }));

  // The name joins the student's name and the certificate number, with underscores for spaces.
  auto file = world.home / "Downloads" / "Certificate_Ana_Student_KES-2026-0001.pdf";
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  // A PDF file begins with these five bytes, so this tells a PDF from an empty or foreign file
  // without reading the rest.
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_NE(h->findByText("Saved Certificate_Ana_Student_KES-2026-0001.pdf to " +
                          (world.home / "Downloads").string() + "."),
            nullptr);
  EXPECT_EQ(h->getByRole("button", "Download PDF for Basic Algebra").attr("disabled"), nullptr);

  auto fetched = world.http->requestsTo("/signatures/rao.png");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].header("apikey"), "");
  EXPECT_EQ(fetched[0].header("authorization"), "");

  // A second press keeps the first file and numbers the new one.
  h->click(h->getByRole("button", "Download PDF for History"));
  // The certificate of c4 has an empty number, so "ID" stands in its place. The second download
  // finds that name taken and adds " (1)".
  ASSERT_TRUE(finish(
      [&] { return fs::exists(world.home / "Downloads" / "Certificate_Ana_Student_ID.pdf"); }));
  h->click(h->getByRole("button", "Download PDF for History"));
  ASSERT_TRUE(finish(
      [&] { return fs::exists(world.home / "Downloads" / "Certificate_Ana_Student_ID (1).pdf"); }));
}

// A signature address with another scheme is skipped and the certificate is still made: the PDF
// has to appear, and no recorded request may contain the address.
TEST_F(CertificatesScreenTest, OnlyWebAddressesAreFetchedForTheSignature) {
  issued();
  world.http->on("GET", "/rest/v1/courses?select=instructor_id", 200,
                 instructor("Dr. Meera Rao", "file:///etc/passwd"));
  open();
  h->click(h->getByRole("button", "Download PDF for Basic Algebra"));
  ASSERT_TRUE(finish([&] {
    return fs::exists(world.home / "Downloads" / "Certificate_Ana_Student_KES-2026-0001.pdf");
  }));
  for (const auto& r : world.http->requests()) EXPECT_EQ(r.url.find("file:"), std::string::npos);
}

TEST_F(CertificatesScreenTest, FallsBackToTheHomeFolderThenReportsAFailure) {
  issued();
  // A plain file with the folder's name keeps the downloads folder from being created or written.
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // screen opens.
  std::ofstream(world.home / "Downloads") << "a file where the folder should be";
  open();
  h->click(h->getByRole("button", "Download PDF for Basic Algebra"));
  ASSERT_TRUE(
      finish([&] { return fs::exists(world.home / "Certificate_Ana_Student_KES-2026-0001.pdf"); }));
  EXPECT_NE(
      h->findByText("Your downloads folder could not be written, so "
                    "Certificate_Ana_Student_KES-2026-0001.pdf was saved in your home folder, " +
                    world.home.string() + "."),
      nullptr);

  // Neither folder can be written: nothing is left behind and the student is told.
  ::setenv("HOME", (world.home / "Downloads").c_str(), 1);
  h->click(h->getByRole("button", "Download PDF for History"));
  ASSERT_TRUE(finish([&] { return !h->alerts.empty(); }));
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Failed to generate PDF certificate."});
  // The button has to be usable again after a failure, so the student can retry.
  EXPECT_EQ(h->getByRole("button", "Download PDF for History").attr("disabled"), nullptr);
  std::vector<std::string> names;
  // Directory iteration has no defined order, hence the sort. A half-written PDF for History would
  // show up here as a third name.
  for (const auto& entry : fs::directory_iterator(world.home))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Certificate_Ana_Student_KES-2026-0001.pdf", "Downloads"}));
}

}  // namespace
}  // namespace kestrova
