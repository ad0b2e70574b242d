// GitHub's REST description (12 MiB JSON, and the same document as YAML) imported in the real
// window: from pressing "Import" to the "Imported" notice, the longest gap between frames meanwhile,
// and the page memory per 1,000 imported requests (where the engine reports it). Anchor in the same
// run: yaml.parse of the same text in node (the page holds the yaml library only inside its bundle).
// Run: bench/ui_import_window_bench.sh [build-dir] [runs]
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Tolvek, byRole, click, waitFor } from '../tests/e2e/lib/app.mjs';
import { loadYaml, peers } from '../tests/formats/lib/bundle.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const yaml = await loadYaml();
const jsonFile = join(peers, '@octokit', 'openapi', 'generated', 'api.github.com.json');
const jsonText = readFileSync(jsonFile, 'utf8');
const doc = JSON.parse(jsonText);
const yamlFile = join(mkdtempSync(join(tmpdir(), 'tolvek-import-bench-')), 'api.github.com.yaml');
writeFileSync(yamlFile, yaml.stringify(doc));
const operations = Object.values(doc.paths).reduce((n, item) => n + ['get', 'post', 'put', 'patch', 'delete', 'head', 'options', 'trace'].filter((m) => item[m]).length, 0);

const app = await Tolvek.start();
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  for (const [form, file] of [['JSON', jsonFile], ['YAML', yamlFile]]) {
    const total = [], gaps = [], nodeYaml = [], growth = [];
    const text = readFileSync(file, 'utf8');
    for (let r = 0; r < RUNS; r++) {
      const t = performance.now();
      yaml.parse(text);
      nodeYaml.push(performance.now() - t);
      await app.keys('ctrl+o');
      await byRole(app, 'dialog', 'Import');
      await click(app, await byRole(app, 'tab', 'Upload file'));
      const input = await app.wd('POST', '/element', { using: 'css selector', value: '[data-testid="import-file"]' });
      await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
      await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'OpenAPI detected', { timeout: 120_000, message: 'the file' });
      const m = await app.evalAsync(
        (title) =>
          new Promise((resolve) => {
            const heap = () => performance.memory?.usedJSHeapSize ?? null;
            const before = heap();
            const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Import');
            let last = performance.now();
            let worst = 0;
            let done = false;
            const frame = () => {
              const now = performance.now();
              worst = Math.max(worst, now - last);
              last = now;
              if (!done) requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
            const t0 = performance.now();
            button.click();
            const check = () => {
              const seen = [...document.querySelectorAll('[data-sonner-toast]')].some((x) => x.textContent.includes(`Imported "${title}".`));
              if (seen) {
                done = true;
                requestAnimationFrame(() => resolve({ ms: performance.now() - t0, worst, before, after: heap() }));
              } else setTimeout(check, 5);
            };
            check();
          }),
        doc.info.title,
      );
      total.push(m.ms);
      gaps.push(m.worst);
      if (m.before !== null && m.after !== null) growth.push(((m.after - m.before) / 2 ** 20 / operations) * 1000);
      await app.exec(() => document.querySelectorAll('[data-sonner-toast]').forEach((t) => t.remove()));
    }
    console.log(
      `${form}: import to the notice median ${median(total).toFixed(0)} ms (budget 2000), longest frame gap ${median(gaps).toFixed(0)} ms (budget 100), ` +
        `anchor: node yaml.parse ${median(nodeYaml).toFixed(0)} ms, ratio to yaml.parse ${(median(total) / median(nodeYaml)).toFixed(2)} (target <= 4)` +
        (growth.length ? `, heap growth ${median(growth).toFixed(2)} MiB per 1,000 requests (budget 10)` : ', heap growth not measurable here'),
    );
  }
} finally {
  await app.dispose();
}
