#include "frontend/backend/RecordCodec.h"

namespace kestrova::codec {

od::parser& threadParser() {
  // One parser per thread keeps its buffers between answers.
  thread_local od::parser parser;
  return parser;
}

}  // namespace kestrova::codec
