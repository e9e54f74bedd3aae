// The started devstack as its env file names it (written by devstack/start;
// the file is named by KESTROVA_DEVSTACK_ENV): SUPABASE_URL, SUPABASE_ANON_KEY, ...
// Shared by the node tests of every folder; it needs no packages.
import { readFileSync } from 'node:fs';

export function loadDevstackEnv() {
  const file = process.env.KESTROVA_DEVSTACK_ENV;
  if (!file) throw new Error('KESTROVA_DEVSTACK_ENV does not name the devstack env file');
  const values = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const match = line.match(/^([A-Z_]+)='(.*)'$/);
    if (match) values[match[1]] = match[2];
  }
  return values;
}
