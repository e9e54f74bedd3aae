// The page side of the front end: applies the edit lists that C++ sends and
// reports what the user does. Every message is described in
// frontend/runtime/PROTOCOL.md; the switch in apply() mirrors the table of
// edit operations in frontend/runtime/protocol.json (a test holds them alike).

const PROTOCOL_VERSION = 2;

// These do not bubble: the root hears them in the capture phase, and only
// their own target is told.
const NON_BUBBLING = new Set(["scroll", "load", "error"]);
// Reported event type -> DOM event type the page listens to.
const DOM_TYPE = {
  focus: "focusin",
  blur: "focusout",
  pointerenter: "pointerover",
  pointerleave: "pointerout",
};
const OPEN_SCHEMES = /^(https?:|mailto:|tel:)/i;

class Interpreter {
  constructor(root, send) {
    this.root = root;
    this.send = send;
    this.nodes = [root];
    this.listening = new Map(); // node id -> Map(type -> prevent)
    this.domTypes = new Set(); // DOM event types with a root listener
    this.islands = new Map(); // node id -> { element, instance }
    this.islandKinds = new Map();
    this.initialized = false; // an "init" batch arrived since the last ready
  }

  reset() {
    this.initialized = false;
    for (const id of [...this.islands.keys()]) this.destroyIsland(id);
    this.root.replaceChildren();
    this.nodes = [this.root];
    this.listening.clear();
  }

  receive(message) {
    switch (message.t) {
      case "edits":
        // Batches that C++ sent before it saw this page's ready were meant
        // for the page before a reload; the "init" batch draws everything.
        if (message.init) {
          this.reset();
          this.initialized = true;
        }
        if (!this.initialized) return;
        try {
          for (const edit of message.edits) this.apply(edit);
        } catch (err) {
          // Half a batch leaves the page unlike C++'s tree, and patching it
          // further would only go wronger: the page asks for the whole tree
          // instead of acknowledging, and ignores batches until it comes.
          console.error("kestrova: edits", message.seq, "failed; asking for the whole page again", err);
          this.initialized = false;
          this.focusNext = null;
          this.send({ t: "redraw", seq: message.seq });
          return;
        }
        // A field that appears with `autofocus` takes the focus, as it would
        // in a loaded document; only once it is attached.
        if (this.focusNext?.isConnected) this.focusNext.focus();
        this.focusNext = null;
        this.send({ t: "ack", seq: message.seq });
        break;
      case "call":
        this.call(message);
        break;
      default:
        console.warn("kestrova: unknown message", message.t);
    }
  }

  apply(e) {
    const n = this.nodes;
    switch (e[0]) {
      case "element":
        n[e[1]] = document.createElement(e[2]);
        break;
      case "text":
        n[e[1]] = document.createTextNode(e[2]);
        break;
      case "attr":
        n[e[1]].setAttribute(e[2], e[3]);
        if (e[2] === "autofocus") this.focusNext = n[e[1]];
        break;
      case "unattr":
        n[e[1]].removeAttribute(e[2]);
        break;
      case "prop":
        if (n[e[1]][e[2]] !== e[3]) n[e[1]][e[2]] = e[3];
        break;
      case "settext":
        n[e[1]].nodeValue = e[2];
        break;
      case "html":
        n[e[1]].innerHTML = e[2];
        break;
      case "append":
        n[e[1]].appendChild(n[e[2]]);
        break;
      case "insert":
        n[e[1]].insertBefore(n[e[2]], n[e[3]]);
        break;
      case "replace":
        this.dropIslandsIn(n[e[1]]);
        n[e[1]].replaceWith(n[e[2]]);
        n[e[1]] = undefined;
        break;
      case "remove":
        this.dropIslandsIn(n[e[1]]);
        n[e[1]].remove();
        n[e[1]] = undefined;
        break;
      case "listen":
        this.listen(e[1], e[2], e[3]);
        break;
      case "unlisten":
        this.listening.get(e[1])?.delete(e[2]);
        break;
      case "island":
        this.mountIsland(e[1], e[2], e[3]);
        break;
      case "islandprops": {
        const island = this.islands.get(e[1]);
        if (island) island.props = e[2];
        island?.instance?.update?.(e[2]);
        break;
      }
      default:
        throw new Error(`unknown edit ${JSON.stringify(e[0])}`);
    }
  }

  listen(id, type, prevent) {
    const node = this.nodes[id];
    node.setAttribute("data-k", String(id));
    if (!this.listening.has(id) || this.listening.get(id).node !== node) {
      const types = new Map();
      types.node = node;
      this.listening.set(id, types);
    }
    this.listening.get(id).set(type, !!prevent);
    const domType = DOM_TYPE[type] || type;
    if (!this.domTypes.has(domType)) {
      this.domTypes.add(domType);
      this.root.addEventListener(domType, (ev) => this.dispatch(ev), NON_BUBBLING.has(domType));
    }
    // A drag handle captures the pointer when pressed (see dispatch).
    if (type === "pointermove" && !this.domTypes.has("pointerdown")) {
      this.domTypes.add("pointerdown");
      this.root.addEventListener("pointerdown", (ev) => this.dispatch(ev));
    }
  }

  // Finds the nearest node listening to the event's reported type.
  dispatch(ev) {
    const types = Object.keys(DOM_TYPE).filter((t) => DOM_TYPE[t] === ev.type);
    types.push(ev.type);
    if (ev.type === "submit") ev.preventDefault();
    const stop = NON_BUBBLING.has(ev.type) ? ev.target.parentNode : this.root.parentNode;
    for (let el = ev.target; el && el !== stop; el = el.parentNode) {
      const listened = this.listening.get(Number(el.getAttribute?.("data-k")));
      if (!listened || listened.node !== el) continue;
      if (ev.type === "pointerdown" && listened.has("pointermove")) el.setPointerCapture?.(ev.pointerId);
      const type = types.find((t) => listened.has(t));
      if (type === undefined) continue;
      if (!this.crossesBoundary(ev, el, type)) return;
      if (listened.get(type)) ev.preventDefault();
      const id = Number(el.getAttribute("data-k"));
      this.send(Object.assign({ t: "event", id, type }, fieldsOf(ev, el)));
      return;
    }
  }

  // pointerenter/leave are derived from over/out: only crossings of the
  // node's own boundary count.
  crossesBoundary(ev, el, type) {
    if (type !== "pointerenter" && type !== "pointerleave") return true;
    return !(ev.relatedTarget && el.contains(ev.relatedTarget));
  }

  mountIsland(id, name, props) {
    const element = this.nodes[id];
    const factory = this.islandKinds.get(name);
    const emit = (type, detail) => this.send({ t: "event", id, type, detail: detail ?? null });
    // An island whose script has not run yet is mounted when it registers.
    if (!factory) console.warn("kestrova: no island named", name, "yet");
    this.islands.set(id, { element, name, props, emit, instance: factory ? factory(element, props, emit) : null });
  }

  defineIsland(name, factory) {
    this.islandKinds.set(name, factory);
    for (const island of this.islands.values()) {
      if (island.name === name && !island.instance) island.instance = factory(island.element, island.props, island.emit);
    }
  }

  destroyIsland(id) {
    const island = this.islands.get(id);
    this.islands.delete(id);
    try {
      island?.instance?.destroy?.();
    } catch (err) {
      console.error("kestrova: island destroy failed", err);
    }
  }

  dropIslandsIn(node) {
    for (const [id, island] of this.islands) {
      if (node === island.element || node.contains(island.element)) this.destroyIsland(id);
    }
  }

  async call({ id, fn, args }) {
    let value = null;
    try {
      value = await runCall(fn, args || {});
    } catch (err) {
      console.error("kestrova: call failed", fn, err);
    }
    if (id) this.send({ t: "reply", id, value: value === undefined ? null : value });
  }
}

function fieldsOf(ev, el) {
  switch (ev.type) {
    case "input":
    case "change": {
      const out = { value: el.value ?? "" };
      if (el.type === "checkbox" || el.type === "radio") out.checked = el.checked;
      if (el.type === "file") out.files = takeFiles(el);
      return out;
    }
    case "keydown":
    case "keyup":
      return { key: ev.key, shift: ev.shiftKey, ctrl: ev.ctrlKey, alt: ev.altKey, meta: ev.metaKey };
    case "pointerdown":
    case "pointermove":
    case "pointerup":
    case "pointerover":
    case "pointerout":
      return { x: ev.clientX, y: ev.clientY, button: ev.button, pointer: ev.pointerType };
    case "scroll":
      return { top: el.scrollTop, left: el.scrollLeft };
    default:
      return {};
  }
}

// Files the user chose in a file field, by handle, until C++ has read them.
// The field is emptied so that choosing the same file again is a change too.
const chosenFiles = new Map();
let nextFileHandle = 1;

function takeFiles(el) {
  const files = [...(el.files || [])].map((file) => {
    const handle = String(nextFileHandle++);
    chosenFiles.set(handle, file);
    return { handle, name: file.name, type: file.type, size: file.size };
  });
  el.value = "";
  return files;
}

async function readFileSlice({ handle, offset, length }) {
  const file = chosenFiles.get(String(handle));
  if (!file) return null;
  const bytes = new Uint8Array(await file.slice(offset, offset + length).arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function runCall(fn, a) {
  const doc = document.documentElement;
  switch (fn) {
    case "alert":
      window.alert(a.text);
      return null;
    case "confirm":
      return window.confirm(a.text);
    case "clipboard":
      return navigator.clipboard.writeText(a.text).then(
        () => true,
        () => false,
      );
    case "share":
      if (!navigator.share) return "unavailable";
      return navigator.share({ title: a.title, text: a.text, url: a.url }).then(
        () => true,
        () => false,
      );
    case "open":
      if (OPEN_SCHEMES.test(a.url)) window.open(a.url, "_blank", "noopener");
      return null;
    case "download": {
      const bytes = Uint8Array.from(atob(a.base64), (c) => c.charCodeAt(0));
      const url = URL.createObjectURL(new Blob([bytes], { type: a.mime || "application/octet-stream" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = a.name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      return null;
    }
    case "readfile":
      return readFileSlice(a);
    case "dropfile":
      chosenFiles.delete(String(a.handle));
      return null;
    case "docclass":
      doc.classList.toggle(a.name, !!a.on);
      return null;
    case "docattr":
      if (a.value == null) doc.removeAttribute(a.name);
      else doc.setAttribute(a.name, a.value);
      return null;
    case "cssvar":
      doc.style.setProperty(a.name, a.value);
      return null;
    case "title":
      document.title = a.text;
      return null;
    case "scrolltop": {
      const behavior = a.smooth ? "smooth" : "auto";
      if (a.selector) document.querySelectorAll(a.selector).forEach((el) => el.scrollTo({ top: 0, behavior }));
      else window.scrollTo({ top: 0, behavior });
      return null;
    }
    case "history":
      if (a.op === "push") history.pushState({ k: a.index }, "", a.path);
      else if (a.op === "replace") history.replaceState({ k: a.index }, "", a.path);
      else if (a.op === "back") history.back();
      return null;
    default:
      console.warn("kestrova: unknown call", fn);
      return null;
  }
}

// Desktop: the host's script-message handler, each message behind the
// bridge key the host put into this document. Browser mode: a WebSocket
// guarded by the token the page address carried on first load. A copy of the
// page inside another page's frame stays silent: only the window's own page
// speaks for the student.
function connect(interpreter) {
  const keyTag = document.querySelector('meta[name="kestrova-bridge"]');
  const key = keyTag?.content ?? "";
  keyTag?.remove();
  if (window.top !== window) {
    console.warn("kestrova: this page is inside another page's frame; not connecting");
    return;
  }
  const handler = window.webkit?.messageHandlers?.kestrova;
  const onText = (text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch (err) {
      console.error("kestrova: unreadable message", err);
      return;
    }
    interpreter.receive(message);
  };
  const ready = () =>
    interpreter.send({ t: "ready", v: PROTOCOL_VERSION, path: location.pathname, index: history.state?.k ?? null });

  if (handler) {
    interpreter.send = (m) => handler.postMessage(key + JSON.stringify(m));
    window.__kestrovaReceive = onText;
    ready();
    return;
  }

  const query = new URLSearchParams(location.search);
  if (query.has("token")) {
    sessionStorage.setItem("kestrova-token", query.get("token"));
    query.delete("token");
    const rest = query.toString();
    history.replaceState(history.state, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
  }
  const token = sessionStorage.getItem("kestrova-token") || "";
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const open = () => {
    const socket = new WebSocket(`${scheme}//${location.host}/__kestrova/ws?token=${encodeURIComponent(token)}`);
    const queue = [];
    interpreter.send = (m) => (socket.readyState === WebSocket.OPEN ? socket.send(JSON.stringify(m)) : queue.push(m));
    socket.onopen = () => {
      interpreter.reset();
      ready();
      for (const m of queue.splice(0)) socket.send(JSON.stringify(m));
    };
    socket.onmessage = (ev) => onText(ev.data);
    socket.onclose = (ev) => (ev.code === REPLACED_CLOSE_CODE ? showReplaced() : setTimeout(open, 1000));
  };
  open();
}

// The program speaks to one page at a time; the page another one replaced
// says so and stays quiet (reconnecting would take the place back, and two
// tabs would trade it forever). Reloading it is the student's choice.
const REPLACED_CLOSE_CODE = 4000;

function showReplaced() {
  const notice = document.createElement("p");
  notice.className = "page-replaced";
  notice.setAttribute("role", "status");
  notice.textContent = "Kestrova is open in another tab. Reload this tab to use it here instead.";
  document.getElementById("root").replaceChildren(notice);
}

const interpreter = new Interpreter(document.getElementById("root"), () => {});
window.kestrova = {
  defineIsland: (name, factory) => interpreter.defineIsland(name, factory),
};
window.addEventListener("popstate", (ev) =>
  interpreter.send({ t: "popstate", path: location.pathname, index: ev.state?.k ?? null }),
);
connect(interpreter);
