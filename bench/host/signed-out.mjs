// A data folder as a signed-out student leaves it after seeing onboarding:
// the program's local store holds only the key that onboarding was seen.
//
//   node signed-out.mjs <data folder>
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export function seedSignedOut(dataFolder) {
  const store = join(dataFolder, "com.tallowfen.kestrovalms");
  mkdirSync(store, { recursive: true, mode: 0o700 });
  writeFileSync(join(store, "local-storage.json"), JSON.stringify({ hasOnboarded: "true" }), {
    mode: 0o600,
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dataFolder] = process.argv.slice(2);
  if (!dataFolder) {
    console.error("usage: signed-out.mjs <data folder>");
    process.exit(2);
  }
  seedSignedOut(dataFolder);
}
