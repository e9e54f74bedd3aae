// Page-side helpers of the dashboard, mounted as islands by the C++ screen.

// Ctrl+K (or ⌘K) anywhere on the page, even with nothing focused, opens the
// search; the page's own find-in-page shortcut is kept for other keys.
window.kestrova.defineIsland("search-shortcut", (element, props, emit) => {
  const onKey = (ev) => {
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && ev.key.toLowerCase() === "k") {
      ev.preventDefault();
      emit("shortcut", "search");
    }
  };
  window.addEventListener("keydown", onKey);
  return { update() {}, destroy: () => window.removeEventListener("keydown", onKey) };
});

// Puts the caret into the text field beside the island once it is drawn.
window.kestrova.defineIsland("focus-field", (element) => {
  const timer = setTimeout(() => element.parentElement?.querySelector("input")?.focus());
  return { update() {}, destroy: () => clearTimeout(timer) };
});
