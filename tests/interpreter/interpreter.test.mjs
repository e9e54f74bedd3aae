// The page's interpreter under Node on jsdom. It replays edit streams that
// C++ writes (KESTROVA_STREAMS: the interpreter_streams program) and compares
// the page's DOM with the C++ test page's after every batch; it checks the
// interpreter and PROTOCOL.md against the protocol's table; and it makes a
// batch throw to see the page ask for the whole tree and recover.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { JSDOM, VirtualConsole } from "jsdom";

const source = join(dirname(fileURLToPath(import.meta.url)), "../..");
const interpreterScript = readFileSync(join(source, "assets/assets/interpreter.js"), "utf8");
const protocolDocument = readFileSync(join(source, "frontend/runtime/PROTOCOL.md"), "utf8");
const table = JSON.parse(readFileSync(join(source, "frontend/runtime/protocol.json"), "utf8"));
const streams = process.env.KESTROVA_STREAMS;

// A page loaded the way the desktop window loads it: messages to C++ go to
// the script-message handler, messages from C++ arrive through
// window.__kestrovaReceive.
function openPage({ head = "", posted = (text) => JSON.parse(text) } = {}) {
  const logged = { error: [], warn: [] };
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("error", (...args) => logged.error.push(args));
  virtualConsole.on("warn", (...args) => logged.warn.push(args));
  virtualConsole.on("jsdomError", (err) => logged.error.push([err]));
  const { window } = new JSDOM(`<!doctype html><html><head>${head}</head><body><div id="root"></div></body></html>`, {
    runScripts: "dangerously",
    url: "https://kestrova.test/",
    virtualConsole,
  });
  const sent = [];
  window.webkit = { messageHandlers: { kestrova: { postMessage: (text) => sent.push(posted(text)) } } };
  const script = window.document.createElement("script");
  script.textContent = interpreterScript;
  window.document.head.append(script);
  return {
    window,
    sent,
    logged,
    interpreter: window.eval("interpreter"),
    receive: (text) => window.__kestrovaReceive(text),
  };
}

// The page's DOM in the test page's notation (testing/TestDom's serialize):
// attributes sorted (without the interpreter's own data-k), properties set by
// edits, listened types, the island with its props, then the children.
function serialize(page, node = page.window.document.getElementById("root")) {
  if (node.nodeType === node.TEXT_NODE) return node.data;
  const { interpreter } = page;
  const tag = node.id === "root" && node.parentNode === page.window.document.body ? "root" : node.localName;
  let out = "<" + tag;
  const attributes = [...node.attributes].filter((a) => a.name !== "data-k" && !(tag === "root" && a.name === "id"));
  attributes.sort((a, b) => (a.name < b.name ? -1 : 1));
  for (const a of attributes) out += ` ${a.name}="${a.value}"`;
  // Edits set properties on elements that have none of their own (the
  // streams draw no form fields), so they are the element's own properties.
  for (const name of ["checked", "value"]) {
    if (Object.hasOwn(node, name)) out += ` [${name}=${node[name]}]`;
  }
  const listened = interpreter.listening.get(Number(node.getAttribute("data-k")));
  if (listened && listened.node === node) {
    for (const type of [...listened.keys()].sort()) out += ` @${type}`;
  }
  for (const island of interpreter.islands.values()) {
    if (island.element === node) out += ` island=${island.name}${JSON.stringify(island.props)}`;
  }
  out += ">";
  for (const child of node.childNodes) out += serialize(page, child);
  return out + `</${tag}>`;
}

// The batches C++ writes, each with the test page's markup after it. The
// bytes must be UTF-8, as a WebSocket text frame must.
function readStream(...args) {
  const bytes = execFileSync(streams, args, { maxBuffer: 64 << 20 });
  const lines = new TextDecoder("utf-8", { fatal: true }).decode(bytes).trimEnd().split("\n");
  const batches = [];
  for (let i = 0; i < lines.length; i += 2) batches.push({ message: lines[i], expected: JSON.parse(lines[i + 1]) });
  return batches;
}

function replay(page, batches) {
  for (const [index, { message, expected }] of batches.entries()) {
    const { seq } = JSON.parse(message);
    page.receive(message);
    assert.deepEqual(page.sent.at(-1), { t: "ack", seq }, `batch ${index} was not acknowledged`);
    assert.equal(serialize(page), expected, `batch ${index}: ${message.slice(0, 300)}`);
  }
  assert.deepEqual(page.logged, { error: [], warn: [] });
}

test("the page puts the host's bridge key before every message and leaves no trace of it", () => {
  const key = "0123456789abcdef0123456789abcdef";
  const page = openPage({ head: `<meta name="kestrova-bridge" content="${key}">`, posted: (text) => text });
  assert.equal(page.window.document.querySelector('meta[name="kestrova-bridge"]'), null);
  assert.ok(page.sent.length > 0);
  for (const text of page.sent) {
    assert.ok(text.startsWith(key), text);
    assert.equal(typeof JSON.parse(text.slice(key.length)).t, "string");
  }
});

test("the page's DOM equals the test page's after every batch of the random diff stream", () => {
  let steps = 0;
  let replaced = false;
  for (const seed of ["20260315", "7"]) {
    const batches = readStream("random", seed, "200");
    replay(openPage(), batches);
    steps += batches.length;
    replaced ||= batches.some(({ expected }) => expected.includes("caf\u00e9 \ufffd\ufffd"));
  }
  assert.ok(steps >= 300, `${steps} steps`);
  // Text that C++ held as bytes that are not UTF-8 reached the page as U+FFFD.
  assert.ok(replaced);
});

test("every edit operation as C++ writes it is applied as the test page applies it", () => {
  const page = openPage();
  const updates = [];
  page.window.kestrova.defineIsland("sample", (element, props) => {
    element.textContent = props.src;
    return { update: (next) => updates.push(next) };
  });
  const batches = readStream("every-operation");
  const used = new Set(JSON.parse(batches[0].message).edits.map((edit) => edit[0]));
  assert.deepEqual([...used].sort(), table.edits.map((edit) => edit[0]).sort());
  page.sent.length = 0;
  page.receive(batches[0].message);
  assert.deepEqual(page.sent, [{ t: "ack", seq: 1 }]);
  // The island drew its own content, which the test page does not know of.
  const islandElement = [...page.interpreter.islands.values()][0].element;
  assert.equal(islandElement.textContent, "a.mp4");
  islandElement.textContent = "";
  assert.equal(serialize(page), batches[0].expected);
  assert.equal(JSON.stringify(updates), JSON.stringify([{ src: "b.mp4" }]));
  assert.ok(page.window.document.body.textContent.includes("caf\u00e9 \ufffd\ufffd?"));
});

test("the table, the interpreter's switch and PROTOCOL.md name the same operations and fields", () => {
  const listed = table.edits.map(([op, ...fields]) => [op, fields.map((f) => f.split(":")[0])]);

  // The interpreter: one case per operation, in the table's order, reading
  // no field beyond the operation's own.
  const apply = interpreterScript.match(/\n {2}apply\(e\) \{\n([\s\S]*?)\n {2}\}\n/)[1];
  const cases = [...apply.matchAll(/case "(\w+)":([\s\S]*?)(?=\n {6}case |\n {6}default:)/g)];
  assert.deepEqual(
    cases.map(([, op]) => op),
    listed.map(([op]) => op),
  );
  for (const [, op, body] of cases) {
    const fields = listed.find(([name]) => name === op)[1];
    const read = Math.max(...[...body.matchAll(/e\[(\d)\]/g)].map(([, i]) => Number(i)));
    assert.equal(read, fields.length, `${op} reads e[${read}] but has ${fields.length} fields`);
  }

  // PROTOCOL.md: one row per operation, spelled as in the table.
  const rows = [...protocolDocument.matchAll(/^\| `\["(\w+)"((?:, \w+)*)\]` \|/gm)].map(([, op, fields]) => [
    op,
    fields.split(", ").filter(Boolean),
  ]);
  assert.deepEqual(rows, listed);

  assert.match(protocolDocument, new RegExp(`^# Page protocol, version ${table.version}$`, "m"));
  const page = openPage();
  assert.deepEqual(page.sent, [{ t: "ready", v: table.version, path: "/", index: null }]);
});

test("a batch that throws asks for the whole tree, and the page recovers with it", () => {
  const page = openPage();
  const draw = (seq, label) =>
    JSON.stringify({
      t: "edits",
      seq,
      init: true,
      edits: [["element", 1, "button"], ["text", 2, label], ["append", 1, 2], ["listen", 1, "click", false], ["append", 0, 1]],
    });
  page.receive(draw(1, "Count 0"));
  const failures = [
    { name: "an edit naming a node the page does not have", edits: [["settext", 2, "Count 1"], ["attr", 9, "title", "x"]] },
    { name: "an operation the page does not know", edits: [["settext", 2, "Count 1"], ["bogus", 1]] },
  ];
  let seq = 2;
  for (const { name, edits } of failures) {
    page.sent.length = 0;
    page.logged.error.length = 0;
    const failed = seq++;
    page.receive(JSON.stringify({ t: "edits", seq: failed, edits }));
    assert.deepEqual(page.sent, [{ t: "redraw", seq: failed }], name);
    assert.equal(page.logged.error.length, 1, name);
    // Until the whole tree comes, batches are ignored and not acknowledged.
    page.receive(JSON.stringify({ t: "edits", seq: seq++, edits: [["settext", 2, "stale"]] }));
    assert.equal(page.sent.length, 1, name);
    const whole = seq++;
    page.receive(draw(whole, "Count 1"));
    assert.deepEqual(page.sent.at(-1), { t: "ack", seq: whole }, name);
    assert.equal(serialize(page), "<root><button @click>Count 1</button></root>", name);
    // And it keeps working: clicks reach C++, batches are applied.
    page.window.document.querySelector("button").click();
    assert.deepEqual(page.sent.at(-1), { t: "event", id: 1, type: "click" }, name);
    const next = seq++;
    page.receive(JSON.stringify({ t: "edits", seq: next, edits: [["settext", 2, "Count 2"]] }));
    assert.deepEqual(page.sent.at(-1), { t: "ack", seq: next }, name);
    assert.equal(page.window.document.querySelector("button").textContent, "Count 2", name);
    assert.equal(page.logged.error.length, 1, name);
  }
});
