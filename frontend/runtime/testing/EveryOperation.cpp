/*
 * Writes a fixed sequence of edits on hand-numbered nodes, with 0 as the parent of the first. The
 * order matters, as each node is created before another line uses its id.
 */
#include "frontend/runtime/testing/EveryOperation.h"

namespace kestrova::testing {

void writeEveryOperation(EditSink& sink) {
  sink.createElement(1, "div");
  sink.createText(2, "caf\xC3\xA9 \xFF!");
  sink.setAttribute(1, "title", "\"quoted\" <title> & more");
  sink.setAttribute(1, "class", "gone");
  sink.removeAttribute(1, "class");
  sink.setProperty(1, "value", std::string("typed"));
  sink.setProperty(1, "checked", true);
  sink.append(0, 1);
  sink.append(1, 2);
  sink.setText(2, "caf\xC3\xA9 \xFF\xFE?");
  sink.createElement(3, "section");
  sink.setHtml(3, "<b>bold</b> and <i>italic</i>");
  sink.append(1, 3);
  sink.createElement(4, "span");
  // The span goes in ahead of text 2 and the paragraph then takes its place, so node 1 ends with
  // children 5, 2, 3 and 8.
  sink.insertBefore(1, 4, 2);
  sink.createElement(5, "p");
  sink.createText(6, "in place of the span");
  sink.append(5, 6);
  sink.replace(4, 5);
  sink.createElement(7, "div");
  sink.append(1, 7);
  sink.remove(7);
  sink.listen(1, "click", true);
  sink.listen(5, "input", false);
  sink.unlisten(5, "input");
  sink.createElement(8, "div");
  sink.mountIsland(8, "sample", {{"src", "a.mp4"}});
  sink.append(1, 8);
  sink.updateIsland(8, {{"src", "b.mp4"}});
}

}  // namespace kestrova::testing
