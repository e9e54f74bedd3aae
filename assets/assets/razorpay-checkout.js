// Razorpay Checkout as a page island. Props: `src`, the checkout script's
// address (loaded once, when the island is first drawn), and `checkout`,
// null or {attempt, options}: each new attempt opens the checkout with those
// options. The checkout's callbacks are this island's and come back as events:
// "paid" (the three razorpay_* fields), "failed" ({description}), "dismissed",
// and "unavailable" when the script has not provided window.Razorpay.

const SCRIPT_MARK = "data-razorpay-checkout";

function loadScript(src) {
  if (!src || document.querySelector(`script[${SCRIPT_MARK}]`)) return;
  const script = document.createElement("script");
  script.src = src;
  script.async = true;
  script.setAttribute(SCRIPT_MARK, "");
  script.addEventListener("error", () => console.warn("kestrova: the checkout script did not load"));
  document.head.appendChild(script);
}

window.kestrova.defineIsland("razorpay-checkout", (element, props, emit) => {
  let openedAttempt = null;
  let checkout = null;

  function open(options) {
    if (typeof window.Razorpay !== "function") {
      emit("unavailable");
      return;
    }
    try {
      checkout = new window.Razorpay({
        ...options,
        handler: (response) =>
          emit("paid", {
            razorpay_payment_id: String(response?.razorpay_payment_id ?? ""),
            razorpay_order_id: String(response?.razorpay_order_id ?? ""),
            razorpay_signature: String(response?.razorpay_signature ?? ""),
          }),
        modal: { ondismiss: () => emit("dismissed") },
      });
      checkout.on("payment.failed", (response) =>
        emit("failed", { description: String(response?.error?.description ?? "") }),
      );
      checkout.open();
    } catch (err) {
      console.error("kestrova: the checkout could not open", err);
      emit("unavailable");
    }
  }

  function update(next) {
    loadScript(next?.src);
    const request = next?.checkout;
    if (!request || request.attempt === openedAttempt) return;
    openedAttempt = request.attempt;
    open(request.options);
  }

  update(props);
  return {
    update,
    destroy() {
      checkout?.close?.();
    },
  };
});
