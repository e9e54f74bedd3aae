// A bare Phoenix-channels client for the devstack's Realtime hub: frames go
// out exactly as written, and every frame that comes back is kept, so tests
// can assert refs, shapes and what did not arrive.
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from 'ws';
import { env } from './devstack.js';

export { env, mintToken } from './devstack.js';

export function socketUrl({ apikey = env.SUPABASE_ANON_KEY, vsn = '2.0.0' } = {}) {
  const url = new URL('/realtime/v1/websocket', env.SUPABASE_URL.replace(/^http/, 'ws'));
  if (apikey !== null) url.searchParams.set('apikey', apikey);
  url.searchParams.set('vsn', vsn);
  return url.toString();
}

export class PhoenixSocket {
  static async open(options = {}) {
    const socket = new PhoenixSocket(options.vsn ?? '2.0.0');
    socket.ws = new WebSocket(socketUrl(options));
    socket.ws.on('message', (data) => socket.frames.push(socket.decode(data.toString())));
    await new Promise((resolve, reject) => {
      socket.ws.once('open', resolve);
      socket.ws.once('error', reject);
    });
    return socket;
  }

  constructor(vsn) {
    this.vsn = vsn;
    this.frames = [];
    this.ref = 0;
  }

  decode(text) {
    const message = JSON.parse(text);
    if (this.vsn === '2.0.0') {
      const [join_ref, ref, topic, event, payload] = message;
      return { join_ref, ref, topic, event, payload, raw: message };
    }
    return { ...message, raw: message };
  }

  push(topic, event, payload, joinRef = null) {
    const ref = String(++this.ref);
    const frame = this.vsn === '2.0.0'
      ? [joinRef, ref, topic, event, payload]
      : { topic, event, payload, ref, join_ref: joinRef };
    this.ws.send(JSON.stringify(frame));
    return ref;
  }

  // Joins and waits for the reply; returns { joinRef, reply }.
  async join(name, bindings, accessToken) {
    const topic = `realtime:${name}`;
    const joinRef = String(this.ref + 1);
    const payload = {
      config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false }, postgres_changes: bindings, private: false },
    };
    if (accessToken !== undefined) payload.access_token = accessToken;
    this.push(topic, 'phx_join', payload, joinRef);
    const reply = await this.next((f) => f.topic === topic && f.event === 'phx_reply' && f.ref === joinRef);
    return { topic, joinRef, reply };
  }

  async next(predicate, what = 'a frame', ms = 5000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const found = this.frames.find(predicate);
      if (found) return found;
      await sleep(10);
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  changes(topic) {
    return this.frames.filter((f) => f.topic === topic && f.event === 'postgres_changes');
  }

  close() { this.ws.close(); }
}
