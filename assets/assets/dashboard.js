// Page-side helpers of the dashboard, mounted as islands by the C++ screen.

// Ctrl+K (or ⌘K) anywhere on the page, even with nothing focused, opens the
// search; the page's own find-in-page shortcut is kept for other keys. With
// `fields` set, a search field already on the screen takes the caret and the
// key goes no further. Escape in the search puts the caret back where it was.
window.kestrova.defineIsland("search-shortcut", (element, props, emit) => {
  let fields = Boolean(props?.fields);
  let previous = null;
  const visibleField = () =>
    [...document.querySelectorAll('input[type="search"]')].find(
      (field) => !field.disabled && field.getClientRects().length > 0,
    );
  const onKey = (ev) => {
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && ev.key.toLowerCase() === "k") {
      ev.preventDefault();
      previous = document.activeElement;
      const field = fields ? visibleField() : null;
      if (field) {
        field.focus();
        field.select();
      } else {
        emit("shortcut", "search");
      }
    } else if (ev.key === "Escape" && previous && ev.target?.matches?.('input[type="search"]')) {
      const back = previous;
      previous = null;
      ev.target.blur();
      // After the screen has closed its search, if it does.
      setTimeout(() => {
        if (back.isConnected && back !== document.body) back.focus();
      });
    }
  };
  window.addEventListener("keydown", onKey);
  return {
    update(next) {
      fields = Boolean(next?.fields);
    },
    destroy: () => window.removeEventListener("keydown", onKey),
  };
});

// Puts the caret into the text field beside the island once it is drawn.
window.kestrova.defineIsland("focus-field", (element) => {
  const timer = setTimeout(() => element.parentElement?.querySelector("input")?.focus());
  return { update() {}, destroy: () => clearTimeout(timer) };
});
