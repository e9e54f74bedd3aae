/*
 * Serializes each edit on arrival as a small JSON array, operation name first, appended to one
 * shared buffer. An edit is built by begin, then its arguments in wire order, then end, which
 * closes the bracket. message wraps whatever has accumulated in the envelope that carries the
 * sequence number.
 */
#include "frontend/runtime/JsonEditWriter.h"

#include "frontend/runtime/JsonString.h"

namespace kestrova {

void JsonEditWriter::begin(std::string_view op) {
  // The count before the increment decides the comma: removing nodes 7 and 8 gives
  // ["remove",7],["remove",8].
  out_ += count_++ ? ",[" : "[";
  appendJsonString(out_, op);
}

// Ids go out as bare numbers, while the string overload quotes and escapes.
void JsonEditWriter::arg(NodeId id) {
  out_ += ',';
  out_ += std::to_string(id);
}

void JsonEditWriter::arg(std::string_view s) {
  out_ += ',';
  appendJsonString(out_, s);
}

void JsonEditWriter::createElement(NodeId id, std::string_view tag) {
  // The comma operator runs these calls left to right, which fixes the argument order in the
  // output.
  begin("element"), arg(id), arg(tag), end();
}
void JsonEditWriter::createText(NodeId id, std::string_view text) {
  begin("text"), arg(id), arg(text), end();
}
void JsonEditWriter::setAttribute(NodeId id, std::string_view name, std::string_view value) {
  begin("attr"), arg(id), arg(name), arg(value), end();
}
void JsonEditWriter::removeAttribute(NodeId id, std::string_view name) {
  begin("unattr"), arg(id), arg(name), end();
}
void JsonEditWriter::setProperty(NodeId id, std::string_view name, const PropValue& value) {
  begin("prop"), arg(id), arg(name);
  if (auto* s = std::get_if<std::string>(&value)) {
    arg(*s);
  } else {
    // A value that is not a string must hold a bool, or std::get throws.
    out_ += std::get<bool>(value) ? ",true" : ",false";
  }
  end();
}
void JsonEditWriter::setText(NodeId id, std::string_view text) {
  begin("settext"), arg(id), arg(text), end();
}
void JsonEditWriter::setHtml(NodeId id, std::string_view html) {
  begin("html"), arg(id), arg(html), end();
}
void JsonEditWriter::append(NodeId parent, NodeId child) {
  begin("append"), arg(parent), arg(child), end();
}
void JsonEditWriter::insertBefore(NodeId parent, NodeId child, NodeId before) {
  begin("insert"), arg(parent), arg(child), arg(before), end();
}
void JsonEditWriter::replace(NodeId old, NodeId replacement) {
  begin("replace"), arg(old), arg(replacement), end();
}
void JsonEditWriter::remove(NodeId id) {
  begin("remove"), arg(id), end();
}
void JsonEditWriter::listen(NodeId id, std::string_view type, bool preventDefault) {
  begin("listen"), arg(id), arg(type);
  out_ += preventDefault ? ",true" : ",false";
  end();
}
void JsonEditWriter::unlisten(NodeId id, std::string_view type) {
  begin("unlisten"), arg(id), arg(type), end();
}
void JsonEditWriter::mountIsland(NodeId id, std::string_view name, const nlohmann::json& props) {
  begin("island"), arg(id), arg(name);
  // Props are embedded as nested JSON, not as a quoted string. The replace handler turns invalid
  // UTF-8 into U+FFFD, where the default handler would throw.
  out_ += ',' + props.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  end();
}
void JsonEditWriter::updateIsland(NodeId id, const nlohmann::json& props) {
  begin("islandprops"), arg(id);
  out_ += ',' + props.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  end();
}

// Leaves the buffer and count as they are, so a second call repeats the same edits. With seq 3 and
// no edits the result is {"t":"edits","seq":3,"edits":[]}.
std::string JsonEditWriter::message(std::uint64_t seq, bool init) const {
  std::string m = "{\"t\":\"edits\",\"seq\":" + std::to_string(seq) +
                  (init ? ",\"init\":true" : "") + ",\"edits\":[";
  m += out_;
  m += "]}";
  return m;
}

}  // namespace kestrova
