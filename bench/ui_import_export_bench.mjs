// Import of GitHub's REST description (its JSON text and the same document as YAML) through the
// page's importer into a real store, against `yaml.parse` of the same text alone (the anchor, same
// run); export and OpenAPI generation of a 5,000-request collection; 10,000 cURL commands.
// Run: node bench/ui_import_export_bench.mjs [runs]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadBundle, loadYaml, peers } from '../tests/formats/lib/bundle.mjs';
import { largeCollection } from '../tests/formats/lib/collections.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const m = await loadBundle(join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, 'ui_import_export_entry.ts'));
const yaml = await loadYaml();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const time = (fn) => {
  const t = performance.now();
  fn();
  return performance.now() - t;
};
const report = (name, xs, budget, anchor) => {
  const med = median(xs);
  let s = `${name}: median ${med.toFixed(1)} ms (budget ${budget} ms)`;
  if (anchor) s += `, anchor ${anchor.name} ${median(anchor.xs).toFixed(1)} ms, ratio ${(med / median(anchor.xs)).toFixed(2)} (target <= ${anchor.target})`;
  console.log(s);
};

const importToStore = (text) => {
  const store = m.createAppStore();
  const plan = m.planImport({
    text,
    format: m.detectFormat(text, ''),
    openApi: m.DEFAULT_OPENAPI_OPTIONS,
    curlName: '',
    targetCollectionId: null,
    workspaceId: 'ws',
    collections: [],
  });
  for (const a of plan.actions) store.dispatch(a);
  return store;
};

const jsonText = readFileSync(join(peers, '@octokit', 'openapi', 'generated', 'api.github.com.json'), 'utf8');
const yamlText = yaml.stringify(JSON.parse(jsonText));
console.log(`GitHub description: ${(jsonText.length / 2 ** 20).toFixed(1)} MiB JSON, ${(yamlText.length / 2 ** 20).toFixed(1)} MiB YAML`);
for (const [form, text, runs] of [['JSON', jsonText, RUNS], ['YAML', yamlText, Math.min(RUNS, 3)]]) {
  const imp = [], anchor = [];
  for (let r = 0; r < runs; r++) {
    anchor.push(time(() => yaml.parse(text)));
    imp.push(time(() => importToStore(text)));
  }
  report(`import of the ${form} form to the store`, imp, 2000, { name: 'yaml.parse', xs: anchor, target: 4 });
}

const big = largeCollection(5000);
const own = [], v31 = [], v30 = [], v20 = [], yamlOut = [], yamlAnchor = [];
const built = m.generateOpenApi(big, 'Large', '3.0');
for (let r = 0; r < RUNS; r++) {
  own.push(time(() => m.toJsonText(m.collectionExport(big, [{ id: 'ws', name: 'W' }]))));
  v31.push(time(() => m.serialiseSpec(m.generateOpenApi(big, 'Large', '3.1'), 'json')));
  v30.push(time(() => m.serialiseSpec(m.generateOpenApi(big, 'Large', '3.0'), 'json')));
  v20.push(time(() => m.serialiseSpec(m.generateOpenApi(big, 'Large', '2.0'), 'json')));
  yamlOut.push(time(() => m.serialiseSpec(m.generateOpenApi(big, 'Large', '3.0'), 'yaml')));
  yamlAnchor.push(time(() => yaml.stringify(built)));
}
report('own export of 5,000 requests', own, 1000);
report('OpenAPI 3.1 JSON of 5,000 requests', v31, 1000);
report('OpenAPI 3.0 JSON of 5,000 requests', v30, 1000);
report('Swagger 2.0 JSON of 5,000 requests', v20, 1000);
report('OpenAPI 3.0 YAML of 5,000 requests', yamlOut, 1000, { name: 'yaml.stringify of the built document', xs: yamlAnchor, target: '1 (library floor)' });

const commands = Array.from({ length: 10_000 }, (_, i) =>
  `curl 'https://api.example.com/items/${i}?q=${i}' -X POST -H 'Content-Type: application/json' -H 'Authorization: Bearer t${i}' --data-raw '{"n":${i}}' --compressed`,
);
const curl = [];
for (let r = 0; r < RUNS; r++) curl.push(time(() => commands.forEach((c) => m.parseCurlCommand(c))));
report('cURL parser, 10,000 commands', curl, 1000);
