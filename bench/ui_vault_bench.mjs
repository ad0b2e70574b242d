// Vault export and import of 500 secrets against the floor of the same work (one PBKDF2 of 100,000
// iterations plus 500 sequential keychain reads, resp. writes), and the page time that resolving 20
// distinct vault references adds beyond their 20 keychain reads. The keychain is an in-memory
// stand-in answering on the next microtask (VAULT_TURN=1: after one event-loop turn), so the ratio
// shows the module's own overhead.
// Run: node bench/ui_vault_bench.mjs [runs]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadPageBundle } from '../tests/lib/pageBundle.mjs';

const RUNS = Number(process.argv[2] ?? 9);
const here = dirname(fileURLToPath(import.meta.url));
const m = await loadPageBundle(join(here, 'ui_vault_entry.ts'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const timeAsync = async (fn) => {
  const t = performance.now();
  await fn();
  return performance.now() - t;
};

// VAULT_TURN=1: every keychain answer waits one event-loop turn, as a bridge round trip does.
const turn = process.env.VAULT_TURN ? () => new Promise((r) => setImmediate(r)) : async () => {};
const entries = new Map();
const keychain = {
  keychainGet: async (k) => (await turn(), { ok: true, data: entries.has(k) ? entries.get(k) : null }),
  keychainSet: async (k, v) => (await turn(), entries.set(k, v), { ok: true, data: true }),
  keychainDelete: async (k) => (await turn(), entries.delete(k), { ok: true, data: true }),
  keychainReadAll: async () => (await turn(), { ok: true, data: Object.fromEntries(entries) }),
};
m.setKeychainBridge(keychain);
globalThis.localStorage = (() => {
  const s = new Map();
  return { getItem: (k) => s.get(k) ?? null, setItem: (k, v) => s.set(k, String(v)), removeItem: (k) => s.delete(k) };
})();

const KEY = 'e'.repeat(64);
const N = 500;
const fresh = async () => {
  entries.clear();
  let state = { vault: m.vaultReducer(undefined, { type: '@init' }) };
  const store = { getState: () => state, dispatch: (a) => (state = { vault: m.vaultReducer(state.vault, a) }) };
  await m.openNewVault(store, KEY, false);
  return store;
};

const source = await fresh();
for (let i = 0; i < N; i++) {
  const key = `secret-${i}`;
  entries.set(`tolvek-vault-secret:${key}`, `value-${i}-${'x'.repeat(40)}`);
  source.dispatch({ type: 'vault/addVaultSecret', payload: { id: `id${i}`, key, enabled: true, allowedDomains: '', createdAt: new Date().toISOString() } });
}
const { text: backup } = await m.buildBackup(source);
const sourceEntries = new Map(entries);

const floorRead = async () => {
  await m.deriveBackupKey(KEY);
  for (let i = 0; i < N; i++) await keychain.keychainGet(`tolvek-vault-secret:secret-${i}`);
};
const floorWrite = async () => {
  await m.deriveBackupKey(KEY);
  for (let i = 0; i < N; i++) await keychain.keychainSet(`tolvek-vault-secret:secret-${i}`, 'v');
};

const exp = [], expFloor = [], imp = [], impFloor = [];
for (let r = 0; r < RUNS; r++) {
  entries.clear();
  for (const [k, v] of sourceEntries) entries.set(k, v);
  expFloor.push(await timeAsync(floorRead));
  exp.push(await timeAsync(() => m.buildBackup(source)));
  const target = await fresh();
  impFloor.push(await timeAsync(floorWrite));
  entries.clear();
  imp.push(await timeAsync(() => m.importBackup(target, backup, KEY)));
}
if (process.env.VAULT_PROFILE) {
  const secretsList = Array.from({ length: N }, (_, i) => ({ key: `secret-${i}`, value: `value-${i}-${'x'.repeat(40)}`, allowedDomains: '', enabled: true, createdAt: '', updatedAt: '' }));
  const a = [], b = [], c = [];
  for (let r = 0; r < RUNS; r++) {
    a.push(await timeAsync(() => m.exportVaultSecrets(secretsList, KEY)));
    b.push(await timeAsync(() => m.importVaultSecrets(backup, KEY)));
    c.push(await timeAsync(() => m.deriveBackupKey(KEY)));
  }
  console.log('exportVaultSecrets', median(a), 'importVaultSecrets', median(b), 'derive', median(c));
}
const line = (name, a, f) => console.log(`${name}: median ${median(a).toFixed(1)} ms, floor ${median(f).toFixed(1)} ms, ratio ${(median(a) / median(f)).toFixed(3)} (target <= 1.3)`);
line(`export of ${N} secrets`, exp, expFloor);
line(`import of ${N} secrets`, imp, impFloor);

// 20 distinct references spread over URL, headers and body.
const secrets = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, key: `k${i}`, enabled: true, allowedDomains: '*.example.com' }));
const values = new Map(secrets.map((s) => [s.key, `val-${s.key}`]));
const read = async (name) => (await keychain.keychainGet(name), values.get(name) ?? null);
const request = {
  id: 'r', name: 'r', method: 'POST', url: 'https://api.example.com/{{vault:k0}}',
  params: secrets.slice(0, 5).map((s) => ({ id: s.id, key: 'p', value: `{{vault:${s.key}}}`, enabled: true })),
  headers: secrets.slice(5, 15).map((s) => ({ id: s.id, key: 'h', value: `Bearer {{vault:${s.key}}}`, enabled: true })),
  body: { type: 'raw', subType: 'json', content: JSON.stringify(secrets.slice(15).map((s) => `{{vault:${s.key}}}`)) + 'x'.repeat(10_000) },
  auth: { type: 'bearer', bearer: { token: '{{vault:k1}}' } },
};
const sends = [], reads = [];
for (let r = 0; r < 200; r++) {
  reads.push(await timeAsync(async () => {
    for (const s of secrets) await read(s.key);
  }));
  sends.push(await timeAsync(() => m.resolveVaultReferencesInRequest(request, secrets, 'https://api.example.com/x', read)));
}
console.log(`send with 20 vault references: median ${median(sends).toFixed(3)} ms, 20 reads ${median(reads).toFixed(3)} ms, added ${(median(sends) - median(reads)).toFixed(3)} ms (target <= 2 ms)`);
