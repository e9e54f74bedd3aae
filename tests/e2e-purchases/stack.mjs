// The started devstack for the purchase tests: its addresses and keys, rows
// written as the service role, and students created through Auth.
import { loadDevstackEnv } from "../support/devstack-env.mjs";

export const stackEnv = loadDevstackEnv();

const service = (path, init = {}) =>
  fetch(`${stackEnv.SUPABASE_URL}/rest/v1/${path}`, {
    ...init,
    headers: {
      apikey: stackEnv.SUPABASE_SERVICE_ROLE_KEY,
      Authorization: `Bearer ${stackEnv.SUPABASE_SERVICE_ROLE_KEY}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
      ...init.headers,
    },
  });

export async function serviceInsert(table, row) {
  const response = await service(table, { method: "POST", body: JSON.stringify(row) });
  if (response.status !== 201) throw new Error(`insert into ${table}: ${response.status} ${await response.text()}`);
  return (await response.json())[0];
}

export async function serviceSelect(pathAndQuery) {
  const response = await service(pathAndQuery);
  if (response.status !== 200) throw new Error(`read ${pathAndQuery}: ${response.status} ${await response.text()}`);
  return response.json();
}

// Courses go with their chapters, offers and purchases (foreign keys cascade).
export async function removeCourses(ids) {
  const present = ids.filter(Boolean);
  if (present.length) await service(`courses?id=in.(${present.join(",")})`, { method: "DELETE" });
}

export async function removeOffers(codes) {
  const present = codes.filter(Boolean);
  if (present.length) await service(`offers?code=in.(${present.join(",")})`, { method: "DELETE" });
}

// A student account as sign-up makes it (the stack confirms e-mail at once).
export async function createStudent(email, name) {
  const password = "Str0ng-pass!";
  const response = await fetch(`${stackEnv.SUPABASE_URL}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: stackEnv.SUPABASE_ANON_KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password, data: { name, role: "student" } }),
  });
  const body = await response.json();
  const id = body.user?.id ?? body.id;
  if (!response.ok || !id) throw new Error(`sign-up of ${email}: ${response.status} ${JSON.stringify(body)}`);
  return { id, email, password, name };
}
