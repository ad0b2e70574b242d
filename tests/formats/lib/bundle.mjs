// Builds a TypeScript entry of the page's modules into one node module (vite's server build, every
// dependency inlined) and imports it. Used by the format suites and the import/export benchmarks.
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = join(here, '..', '..', '..');
export const peers = join(repo, 'tests', 'peers', 'node_modules');

export async function loadBundle(entry = join(here, 'entry.ts')) {
  const ui = join(repo, 'ui');
  const { build } = await import(pathToFileURL(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    root: ui,
    build: { write: false, minify: false, ssr: entry, rollupOptions: { output: { format: 'es' } } },
    ssr: { noExternal: true },
  });
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  const dir = mkdtempSync(join(tmpdir(), 'tolvek-formats-'));
  const file = join(dir, 'formats.mjs');
  writeFileSync(file, code);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The yaml library the page bundles (same files), for anchors and YAML copies of fixtures. */
export const loadYaml = () => import(pathToFileURL(join(repo, 'ui', 'node_modules', 'yaml', 'dist', 'index.js')).href);
