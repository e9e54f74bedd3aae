// The devstack as a mail recipient sees it: ask for mails through Auth, read
// them from the outbox, and follow a mailed link the way the desktop's link
// opener does (no key, no redirect followed) to the address it leads to.
import http from "node:http";
import { stack } from "../e2e/stack.mjs";

function request(url, { method = "GET", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (chunk) => chunks.push(chunk));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString();
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, body: text, json });
      });
    });
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// An Auth call with the public key, as the program makes it.
export function auth(path, body, headers = {}) {
  return request(`${stack.SUPABASE_URL}/auth/v1/${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: {
      apikey: stack.SUPABASE_ANON_KEY,
      ...(body === undefined ? {} : { "Content-Type": "application/json" }),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

// The newest mail to `email`, waiting a little for it to arrive.
export async function latestMail(email) {
  for (let i = 0; i < 50; i += 1) {
    const answer = await request(`${stack.SUPABASE_URL}/devstack/v1/outbox?email=${encodeURIComponent(email)}`, {
      headers: { apikey: stack.SUPABASE_SERVICE_ROLE_KEY },
    });
    if (answer.json?.length) return answer.json.at(-1);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no mail to ${email}`);
}

// Opens a mailed link without a key and returns where it redirects.
export async function follow(link) {
  const answer = await request(link);
  if (answer.status !== 303) throw new Error(`the link answered ${answer.status}: ${answer.body}`);
  return answer.headers.location;
}

// Hands an address to a program running in browser mode, as the desktop
// hands one to the running window.
export async function handToProgram(programAddress, address) {
  const page = new URL(programAddress);
  const answer = await request(`${page.origin}/__kestrova/open?token=${page.searchParams.get("token")}`, {
    method: "POST",
    headers: { "Content-Type": "text/plain" },
    body: address,
  });
  if (answer.status !== 202) throw new Error(`the program answered ${answer.status}: ${answer.body}`);
}
