// All eight code snippets of a request with a 1 MiB body, against an anchor that touches the body
// the least any generator must: one JSON.stringify of it and one quote replace. Medians of N runs,
// in node (V8) and, with --window, in the real window (JavaScriptCore) through WebDriver.
// Run: node bench/ui_snippets_bench.mjs [runs] [--window]
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';

const RUNS = Number(process.argv.find((a) => /^\d+$/.test(a)) ?? 30);
const WINDOW = process.argv.includes('--window');
const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'ui');
const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
const entry = join(ui, 'src', 'features', 'snippets', 'generators.ts');
// For node an SSR bundle; for the page a browser build of the same module as one script.
const bundle = async (format) => {
  const out = await build(
    format === 'iife'
      ? {
          configFile: false,
          logLevel: 'silent',
          root: ui,
          define: { 'process.env.NODE_ENV': '"production"' },
          build: { write: false, minify: false, lib: { entry, formats: ['iife'], name: 'TolvekSnippets', fileName: 'snippets' } },
        }
      : { configFile: false, logLevel: 'silent', root: ui, build: { write: false, minify: false, ssr: entry, rollupOptions: { output: { format: 'es' } } }, ssr: { noExternal: true } },
  );
  return (Array.isArray(out) ? out[0] : out).output.find((o) => o.type === 'chunk').code;
};
const file = join(mkdtempSync(join(tmpdir(), 'tolvek-snippets-bench-')), 'generators.mjs');
writeFileSync(file, await bundle('es'));
const m = await import(pathToFileURL(file).href);

const MiB = 1024 * 1024;
function jsonBody() {
  const parts = [];
  let size = 2;
  for (let i = 0; size < MiB; i++) {
    const p = `{"id":${i},"name":"item ${i} it's","ok":true,"n":null,"pad":"${'x'.repeat(200)}"}`;
    parts.push(p);
    size += p.length + 1;
  }
  return '[' + parts.join(',') + ']';
}
function textBody() {
  const line = "it's a \"line\" with $(x) `y` \\ and more text to fill it up ................\n";
  return line.repeat(Math.ceil(MiB / line.length));
}
const cases = [
  ['1 MiB JSON body', jsonBody()],
  ['1 MiB text body (quotes, $, backslashes, new lines)', textBody()],
];
const requestFor = (content, subType) => ({
  id: 'r', name: 'r', method: 'POST', url: 'https://api.test/items',
  params: Array.from({ length: 10 }, (_, i) => ({ id: `p${i}`, key: `p${i}`, value: `v${i}`, enabled: true })),
  headers: Array.from({ length: 20 }, (_, i) => ({ id: `h${i}`, key: `X-H${i}`, value: `value ${i}`, enabled: true })),
  body: { type: 'raw', subType, content },
  auth: { type: 'bearer', bearer: { token: 'tok' } },
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const time = (fn) => {
  const t = performance.now();
  fn();
  return performance.now() - t;
};
// A snippet's text is read whole (a character from its middle makes the engine flatten it).
const readCode = (s) => {
  if (!s) throw new Error('generation failed');
  return s.code.charCodeAt(s.code.length >> 1);
};
const report = (where, name, open, all, a) =>
  console.log(
    `${where}: ${name}: dialog's first snippet median ${open.toFixed(2)} ms, all eight written median ${all.toFixed(2)} ms (budget 50 ms); ` +
      `anchor median ${a.toFixed(2)} ms; ratios ${(open / a).toFixed(2)} / ${(all / a).toFixed(2)}`,
  );
const anchor = (body) => JSON.stringify(body).length + body.replace(/'/g, "'\\''").length;

console.log(`node ${process.version}, ${RUNS} runs`);
for (const [name, body] of cases) {
  const input = { request: requestFor(body, name.includes('JSON') ? 'json' : 'text'), includesAutoHeader: true, resolveOptions: { globalVariables: [] }, autoHeaderSettings: {} };
  const open = [];
  const all = [];
  const a = [];
  for (let i = 0; i < RUNS; i++) {
    open.push(time(() => readCode(m.generateCodeSnippets(input)[0])));
    all.push(time(() => m.generateCodeSnippets(input).forEach(readCode)));
    a.push(time(() => anchor(body)));
  }
  report('node', name, median(open), median(all), median(a));
}

if (WINDOW) {
  const { Tolvek, byRole } = await import(join(here, '..', 'tests', 'e2e', 'lib', 'app.mjs'));
  const iife = await bundle('iife');
  const app = await Tolvek.start();
  try {
    await app.open();
    await byRole(app, 'tree', 'Collections');
    // The bundle runs inside the page, so the figures are the web view's engine.
    const script = `${iife}\n;const [bodies, runs] = arguments; const out = [];
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
      for (const [name, body, subType] of bodies) {
        const input = { request: { id: 'r', name: 'r', method: 'POST', url: 'https://api.test/items', params: [], headers: Array.from({ length: 20 }, (_, i) => ({ id: 'h' + i, key: 'X-H' + i, value: 'value ' + i, enabled: true })), body: { type: 'raw', subType, content: body }, auth: { type: 'bearer', bearer: { token: 'tok' } } }, includesAutoHeader: true, resolveOptions: { globalVariables: [] }, autoHeaderSettings: {} };
        const read = (x) => x.code.charCodeAt(x.code.length >> 1);
        const open = [], all = [], a = [];
        for (let i = 0; i < runs; i++) {
          let t = performance.now();
          read(TolvekSnippets.generateCodeSnippets(input)[0]);
          open.push(performance.now() - t);
          t = performance.now();
          TolvekSnippets.generateCodeSnippets(input).forEach(read);
          all.push(performance.now() - t);
          t = performance.now();
          JSON.stringify(body).length + body.replace(/'/g, "'\\''").length;
          a.push(performance.now() - t);
        }
        const each = TolvekSnippets.generateCodeSnippets(input).map((x) => {
          const t = performance.now();
          read(x);
          return x.language + ' ' + x.variant + ' ' + (performance.now() - t).toFixed(0);
        });
        out.push([name, median(open), median(all), median(a), each.join(', ')]);
      }
      return out;`;
    const res = await app.wd('POST', '/execute/sync', { script, args: [cases.map(([n, b]) => [n, b, n.includes('JSON') ? 'json' : 'text']), RUNS] });
    for (const [name, open, all, a, each] of res) {
      report('window', name, open, all, a);
      console.log(`window: ${name}: per language, written once (ms): ${each}`);
    }
  } finally {
    await app.dispose();
  }
}
