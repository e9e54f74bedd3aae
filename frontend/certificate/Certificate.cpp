/*
 * Produces a certificate PDF in two stages: the signature is downloaded in a coroutine, then a
 * worker thread decodes the pictures, renders the page, converts it and saves it. Missing pictures
 * do not stop the work, but a failure to allocate the page, build the PDF or save it comes back as
 * an error. The background is shared between certificates, while text, signature and file name are
 * handed to each worker as its own copies.
 */
#include "frontend/certificate/Certificate.h"

#include <cctype>
#include <thread>

#include "frontend/certificate/CertificatePage.h"
#include "frontend/certificate/CertificatePdf.h"
#include "frontend/certificate/Picture.h"
#include "frontend/runtime/Completion.h"
#include "host/Assets.h"

namespace kestrova::certificate {
namespace {

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Runs on the finished name, so a slash in the certificate number is caught as well. Bytes from
// 0x80 up pass through, which keeps UTF-8 names intact.
std::string fileSafe(std::string text) {
  for (auto& c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  return text;
}

// Blanks at the ends count as runs too: "Ann  Lee " becomes "Ann_Lee_".
std::string joinWords(const std::string& name) {
  std::string out;
  bool inBlank = false;
  for (unsigned char c : name) {
    if (isBlank(c)) {
      if (!inBlank) out += '_';
      inBlank = true;
    } else {
      out += static_cast<char>(c);
      inBlank = false;
    }
  }
  return out;
}

bool isWebAddress(const std::string& url) {
  auto lower = url.substr(0, 8);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

HttpRequest pictureRequest(const std::string& url) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  return request;
}

// The signature's bytes, or nothing: a missing address, another scheme, a
// failed request or an answer other than 200 all leave the place empty.
Task<std::string> fetchSignature(HttpTransport& http, std::string url) {
  if (url.empty() || !isWebAddress(url)) co_return std::string();
  auto answer = co_await http.fetch(pictureRequest(url));
  if (!answer || answer->status != 200) co_return std::string();
  co_return std::move(answer->body);
}

// The static keeps ownership, so callers must not destroy the pointer. C++ initialises it once
// even if two workers arrive together, and the decoding happens on the first worker that draws.
cairo_surface_t* sharedBackground() {
  // Decoded once and kept: every certificate is drawn on the same picture.
  static Surface background = decodePicture(backgroundPicture());
  return background.get();
}

CertificateContent contentOf(const CertificateItem& item,
                             const std::optional<std::string>& studentName) {
  // A missing name becomes empty here, and the page then prints "Student Name", whereas the file
  // name falls back to "Student".
  return {.studentName = studentName.value_or(""),
          .courseTitle = item.courseTitle,
          .issueDate = item.issueDate,
          .certificateNumber = item.certificateNumber,
          .instructorName = item.instructorName};
}

Result<SavedFile> drawAndSave(const CertificateContent& content, const std::string& signatureBytes,
                              const std::string& fileName) {
  // With no signature surface the page writes the instructor's name in a cursive font instead.
  // This handle must stay alive until rendering returns, since the page only borrows the pointer.
  Surface signature = decodePicture(signatureBytes);
  Surface page = renderCertificatePage(
      content, {.background = sharedBackground(), .signature = signature.get()});
  if (!page) return Error{"could not allocate the certificate picture", 0, ""};
  auto pdf = pictureToPdf(page.get());
  if (!pdf) return pdf.error();
  return saveDownload(fileName, pdf.value());
}

// The drawing and writing on a thread of their own.
Completion<Result<SavedFile>> inBackground(CertificateContent content, std::string signature,
                                           std::string fileName) {
  return Completion<Result<SavedFile>>(
      [content, signature, fileName](Completer<Result<SavedFile>> done) {
        // Nothing joins the detached thread, so it captures by copy and depends on no local of the
        // caller. The result travels back through the completer.
        std::thread([=] { done(drawAndSave(content, signature, fileName)); }).detach();
      });
}

}  // namespace

std::string certificateFileName(const std::optional<std::string>& studentName,
                                const std::string& certificateNumber) {
  std::string name = studentName && !studentName->empty() ? joinWords(*studentName) : "Student";
  std::string number = certificateNumber.empty() ? "ID" : certificateNumber;
  // For example, "Ann Lee" with number "7/12" gives "Certificate_Ann_Lee_7_12.pdf".
  return fileSafe("Certificate_" + name + "_" + number + ".pdf");
}

std::string backgroundPicture() {
  const auto* file = host::embeddedAssets.find("/bgCerti.png");
  if (!file) return {};
  auto bytes = host::decompress(*file);
  return bytes ? std::move(bytes).value() : std::string();
}

Task<Result<SavedFile>> makeCertificatePdf(HttpTransport& http, CertificateItem item,
                                           std::optional<std::string> studentName) {
  // The download comes first because the worker needs the bytes before it starts. A failure yields
  // an empty string, not an error, so the certificate is still made.
  std::string signature = co_await fetchSignature(http, item.signatureUrl);
  auto content = contentOf(item, studentName);
  std::string fileName = certificateFileName(studentName, item.certificateNumber);
  co_return co_await inBackground(std::move(content), std::move(signature), std::move(fileName));
}

}  // namespace kestrova::certificate
