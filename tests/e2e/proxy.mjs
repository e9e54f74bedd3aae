// A TCP proxy to the devstack that a test can close: closing it is the
// devstack going away (the network going down) for the program behind it,
// while the shared stack keeps serving the other tests; opening it again on
// its port is the stack coming back. `bytesPerTick` slows what the stack
// sends back to that many bytes every 100 ms. Opening an open proxy and
// closing a closed one do nothing, so a test's clean-up can always do both.
import net from "node:net";

export class Proxy {
  constructor(target, bytesPerTick = 0) {
    this.target = target;
    this.sockets = new Set();
    this.bytesPerTick = bytesPerTick;
  }
  async up(port = 0) {
    if (this.server?.listening) return;
    this.server = net.createServer((client) => {
      const upstream = net.connect(Number(this.target.port), this.target.hostname);
      for (const s of [client, upstream]) {
        this.sockets.add(s);
        s.on("close", () => this.sockets.delete(s));
        s.on("error", () => {});
      }
      client.pipe(upstream);
      if (!this.bytesPerTick) {
        upstream.pipe(client);
        return;
      }
      let queue = Buffer.alloc(0);
      upstream.on("data", (chunk) => {
        queue = Buffer.concat([queue, chunk]);
        upstream.pause();
      });
      const timer = setInterval(() => {
        if (queue.length) {
          client.write(queue.subarray(0, this.bytesPerTick));
          queue = queue.subarray(this.bytesPerTick);
        }
        if (!queue.length) upstream.resume();
      }, 100);
      upstream.on("end", () => {
        const drain = setInterval(() => {
          if (queue.length) return;
          clearInterval(drain);
          clearInterval(timer);
          client.end();
        }, 100);
      });
      client.on("close", () => clearInterval(timer));
    });
    await new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, "127.0.0.1", resolve);
    });
    this.port = this.server.address().port;
  }
  async down() {
    if (!this.server?.listening) return;
    for (const s of this.sockets) s.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
  get url() {
    return `http://127.0.0.1:${this.port}`;
  }
}
