// Builds a TypeScript entry of the page's modules into one node module (vite's server build, every
// dependency inlined) and imports it: the node suites and benchmarks run the page's own code.
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';

export const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const ui = join(repo, 'ui');

export async function loadPageBundle(entry) {
  const { build } = await import(pathToFileURL(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    root: ui,
    build: { write: false, minify: false, ssr: entry, rollupOptions: { output: { format: 'es' } } },
    ssr: { noExternal: true },
  });
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  const dir = mkdtempSync(join(tmpdir(), 'tolvek-bundle-'));
  const file = join(dir, 'bundle.mjs');
  writeFileSync(file, code);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
