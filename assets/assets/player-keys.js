// The player's keyboard: while the chapter player is shown, the keys it
// knows are taken from the page (no scrolling by Space or the arrows) and
// reported to C++ as a `key` event {key, shift}, which decides what they do.
// Keys typed into a field, pressed in a dialog, or held with Ctrl, Alt or
// Meta are left alone; so is Space on a focused button or link, which
// presses it as usual.
const PLAYER_KEYS = new Set([" ", "k", "K", "j", "J", "l", "L", "m", "M", "f", "F", "<", ">", "?",
  "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]);
const FIELD = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

window.kestrova.defineIsland("player-keys", (element, props, emit) => {
  const onKey = (ev) => {
    if (ev.defaultPrevented || ev.ctrlKey || ev.altKey || ev.metaKey) return;
    if (!PLAYER_KEYS.has(ev.key)) return;
    const target = ev.target instanceof Element ? ev.target : document.body;
    const screen = element.closest(".cp-screen");
    const onPlayer = target === document.body || target === document.documentElement || screen?.contains(target);
    if (!onPlayer || target.closest(FIELD) || target.closest('[role="dialog"]')) return;
    if (ev.key === " " && target.closest("button, a, summary")) return;
    ev.preventDefault();
    emit("key", { key: ev.key, shift: ev.shiftKey });
  };
  document.addEventListener("keydown", onKey);
  return { destroy: () => document.removeEventListener("keydown", onKey) };
});
