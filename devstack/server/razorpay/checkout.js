// Razorpay Checkout as the devstack's sandbox offers it: the same constructor,
// options and events as the real checkout, with an overlay whose three buttons
// (ids rzp-sandbox-pay, rzp-sandbox-fail, rzp-sandbox-close) decide the outcome.
// As in the real checkout, a failed payment leaves the window open: it shows
// the reason and a Retry button (rzp-sandbox-retry) that brings the payment
// buttons back, so a later payment in the same window may still succeed.
// The payment is created and signed by the sandbox server, never in the page.
(function () {
  'use strict';
  var script = document.currentScript;
  var base = script && script.src ? new URL(script.src).origin : '';

  function Razorpay(options) {
    if (!(this instanceof Razorpay)) return new Razorpay(options);
    if (!options || !options.key) throw new Error('Razorpay: the "key" option is required');
    this.options = options;
    this.listeners = {};
    this.overlay = null;
  }

  Razorpay.prototype.on = function (event, fn) {
    (this.listeners[event] = this.listeners[event] || []).push(fn);
    return this;
  };

  Razorpay.prototype.emit = function (event, payload) {
    (this.listeners[event] || []).forEach(function (fn) { fn(payload); });
  };

  Razorpay.prototype.close = function () {
    if (this.overlay) this.overlay.remove();
    this.overlay = null;
  };

  function element(tag, text, style) {
    var node = document.createElement(tag);
    if (text !== undefined) node.textContent = String(text);
    if (style) node.setAttribute('style', style);
    return node;
  }

  function amountText(options) {
    if (typeof options.amount !== 'number') return '';
    return (options.currency || 'INR') + ' ' + (options.amount / 100).toFixed(2);
  }

  Razorpay.prototype.open = function () {
    if (this.overlay) return;
    var self = this;
    var options = this.options;
    var color = (options.theme && options.theme.color) || '#3395ff';

    var overlay = element('div', undefined,
      'position:fixed;inset:0;z-index:2147483647;background:rgba(0,0,0,.55);' +
      'display:flex;align-items:center;justify-content:center;font-family:sans-serif');
    overlay.id = 'razorpay-sandbox';
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-label', 'Razorpay sandbox checkout');
    var box = element('div', undefined,
      'background:#fff;color:#111;border-radius:8px;padding:24px;min-width:300px;' +
      'box-shadow:0 8px 32px rgba(0,0,0,.3)');
    box.appendChild(element('div', 'Razorpay Sandbox', 'font-size:12px;color:#666'));
    box.appendChild(element('h2', options.name || '', 'margin:8px 0 4px'));
    box.appendChild(element('div', options.description || ''));
    var amount = element('div', amountText(options), 'font-size:20px;margin:12px 0');
    amount.id = 'rzp-sandbox-amount';
    box.appendChild(amount);
    var order = element('div', options.order_id || '', 'font-size:12px;color:#666');
    order.id = 'rzp-sandbox-order';
    box.appendChild(order);
    if (options.prefill && options.prefill.email) {
      box.appendChild(element('div', options.prefill.email, 'font-size:12px;color:#666'));
    }
    var status = element('div', '', 'min-height:1.2em;margin:8px 0;color:#b00');
    status.id = 'rzp-sandbox-status';
    box.appendChild(status);

    var buttons = element('div', undefined, 'display:flex;gap:8px;margin-top:12px');
    function button(id, text, style, onClick) {
      var b = element('button', text, 'padding:8px 16px;border-radius:4px;border:1px solid #ccc;' + style);
      b.id = id;
      b.type = 'button';
      b.addEventListener('click', onClick);
      buttons.appendChild(b);
      return b;
    }
    var all = [];
    var view = {
      status: status,
      busy: function (on) { all.forEach(function (b) { b.disabled = on; }); },
      // After a failure only Retry and Close are offered, as in the real checkout.
      failed: function (failed) {
        pay.hidden = failed;
        fail.hidden = failed;
        retry.hidden = !failed;
      }
    };
    var pay = button('rzp-sandbox-pay', 'Pay', 'background:' + color + ';color:#fff;border:none',
      function () { view.busy(true); self.submit('pay', view); });
    var fail = button('rzp-sandbox-fail', 'Fail', '',
      function () { view.busy(true); self.submit('fail', view); });
    var retry = button('rzp-sandbox-retry', 'Retry', 'background:' + color + ';color:#fff;border:none',
      function () { status.textContent = ''; view.failed(false); });
    var close = button('rzp-sandbox-close', 'Close', '', function () {
      self.close();
      if (options.modal && typeof options.modal.ondismiss === 'function') options.modal.ondismiss();
    });
    all.push(pay, fail, retry, close);
    view.failed(false);
    box.appendChild(buttons);
    overlay.appendChild(box);
    document.body.appendChild(overlay);
    this.overlay = overlay;
  };

  Razorpay.prototype.submit = function (outcome, view) {
    var self = this;
    fetch(base + '/v1/checkout/pay', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ key: this.options.key, order_id: this.options.order_id, outcome: outcome })
    }).then(function (response) { return response.json(); }).then(function (result) {
      if (result.razorpay_payment_id) {
        self.close();
        if (typeof self.options.handler === 'function') self.options.handler(result);
      } else if (outcome === 'fail' && result.error) {
        view.status.textContent = result.error.description;
        view.failed(true);
        view.busy(false);
        self.emit('payment.failed', { error: result.error });
      } else {
        view.status.textContent = (result.error && result.error.description) || 'Payment could not be made';
        view.busy(false);
      }
    }, function () {
      view.status.textContent = 'The sandbox could not be reached';
      view.busy(false);
    });
  };

  window.Razorpay = Razorpay;
})();
