#pragma once

#include <memory>

#include "frontend/backend/HttpTransport.h"

namespace kestrova {

class CurlMulti;

// The real transport: libcurl's multi interface driven by one I/O thread that
// lives as long as the object. Requests may be sent from any thread; answers
// come back on the I/O thread (HttpTransport::fetch moves them to the UI loop).
class CurlTransport final : public HttpTransport {
 public:
  CurlTransport();
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  void send(HttpRequest request, Done done) override;

 private:
  std::unique_ptr<CurlMulti> multi_;
};

}  // namespace kestrova
