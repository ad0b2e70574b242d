// Builds the page's snippet generators into one module node can import.
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', '..', 'ui');

export async function loadGenerators() {
  const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    root: ui,
    build: { write: false, minify: false, ssr: join(ui, 'src', 'features', 'snippets', 'generators.ts'), rollupOptions: { output: { format: 'es' } } },
    ssr: { noExternal: true },
  });
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  const file = join(mkdtempSync(join(tmpdir(), 'tolvek-snippets-')), 'generators.mjs');
  writeFileSync(file, code);
  return import(pathToFileURL(file).href);
}
