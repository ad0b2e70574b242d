// Bundles the report writers for Node with the UI's own Vite, so tests and benchmarks run the
// very modules the page runs. Also hands out the font the page fetches as an asset.
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = join(here, '..', '..');
const ui = join(repo, 'ui');

export async function loadReports() {
  const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  const outDir = mkdtempSync(join(tmpdir(), 'tolvek-reports-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: ui,
    build: {
      outDir,
      emptyOutDir: false,
      minify: false,
      ssr: join(here, 'entry.ts'),
      rollupOptions: { output: { format: 'es', entryFileNames: 'reports.mjs' } },
    },
    ssr: { noExternal: true },
  });
  const moduleUrl = pathToFileURL(join(outDir, 'reports.mjs')).href;
  return { ...(await import(moduleUrl)), moduleUrl };
}

export const fontBase64 = () =>
  readFileSync(join(ui, 'src', 'features', 'runner', 'reports', 'fonts', 'DejaVuSans.ttf')).toString('base64');
