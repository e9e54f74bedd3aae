// A backend that accepts connections and never answers, and a session stored
// as a sign-in against it would have left one: a program started with this
// data folder and KESTROVA_SUPABASE_URL stays on its start-up spinner while it
// restores the session.
//
//   node silent-backend.mjs <data folder of the program>
//
// prints the backend's address on its first line and serves until killed;
// tests in Node call startSilentBackend() instead.
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export function startSilentBackend(dataFolder) {
  const held = new Set();
  const server = createServer((socket) => {
    held.add(socket);
    socket.on("close", () => held.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const now = Math.floor(Date.now() / 1000);
      const session = {
        access_token: "stored-access",
        refresh_token: "stored-refresh",
        token_type: "bearer",
        expires_in: 3600,
        expires_at: now + 3600,
        user: { id: "00000000-0000-4000-8000-000000000001", email: "student@example.test" },
      };
      const store = join(dataFolder, "com.tallowfen.kestrovalms");
      mkdirSync(store, { recursive: true, mode: 0o700 });
      // The project reference of http://127.0.0.1:<port> is "127".
      writeFileSync(join(store, "local-storage.json"),
                    JSON.stringify({ "sb-127-auth-token": JSON.stringify(session) }),
                    { mode: 0o600 });
      const close = () => {
        for (const socket of held) socket.destroy();
        return new Promise((done) => server.close(done));
      };
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dataFolder] = process.argv.slice(2);
  if (!dataFolder) {
    console.error("usage: silent-backend.mjs <data folder>");
    process.exit(2);
  }
  const { url } = await startSilentBackend(dataFolder);
  console.log(url);
}
